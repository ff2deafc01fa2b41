// The compiled parts of the header-only Boost libraries the client uses.
#include <boost/json/src.hpp>
#include <boost/url/src.hpp>
