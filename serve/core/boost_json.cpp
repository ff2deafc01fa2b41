// Boost.JSON's compiled part, once for the whole server; every other file
// includes <boost/json.hpp> alone.
#include <boost/json/src.hpp>
