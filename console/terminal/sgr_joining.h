// Neighbouring SGR sequences joined into one, as a terminal reads them.
#pragma once

#include <string>
#include <string_view>

// "\e[m\e[1m\e[97m" as "\e[0;1;97m"; every other byte as it is.
std::string joinSgr(std::string_view text);
