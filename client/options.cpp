/*
 * Turns the command line into ConnectOptions, or into a message to print. parseConnectOptions
 * walks the arguments from left to right and stops at the first one that settles the outcome; the
 * URL is only remembered on the way. parseUrl checks it and splits it once the walk is over. The
 * options may be partly filled when the result is not `run`, so callers should use them only then.
 */
#include <boost/url/parse.hpp>

#include "client/connect.h"

namespace {

constexpr const char* usage =
    "usage: quenmarl-connect [--name NAME | --watch NAME] [--ca FILE] URL\n"
    "Plays and watches Quenmarl Ashreach on a quenmarl-serve server from this terminal.\n"
    "  URL            the server, http://HOST[:PORT]/ or https://HOST[:PORT]/\n"
    "  --name NAME    log in as NAME: asks only for the password\n"
    "  --watch NAME   watch NAME's game at once\n"
    "  --ca FILE      trust this certificate authority (PEM) besides the system's\n"
    "  --help, --version\n";

// `url` is written only after every check has passed; a failure sets `problem` and leaves `url` as
// it was.
bool parseUrl(std::string_view text, ServerUrl& url, std::string& problem) {
  const auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) {
    problem = "not a URL: " + std::string(text);
    return false;
  }
  const auto scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https") {
    problem = "the URL must start with http:// or https://";
    return false;
  }
  if (parsed->encoded_host().empty() || parsed->has_userinfo() || parsed->has_query() ||
      parsed->has_fragment()) {
    problem = "the URL must be http(s)://HOST[:PORT]/[PATH/], nothing more";
    return false;
  }
  url.tls = scheme == "https";
  url.host = std::string(parsed->host_address());  // an IPv6 address without its brackets
  url.port = parsed->has_port() ? std::string(parsed->port()) : (url.tls ? "443" : "80");
  url.authority = std::string(parsed->encoded_host_and_port());
  url.base = std::string(parsed->encoded_path());
  // Routes are named relative to the base, so it must end in a slash: "/game" becomes "/game/",
  // and an empty path becomes "/".
  if (url.base.empty() || url.base.back() != '/') url.base += '/';
  return true;
}

}  // namespace

OptionsResult parseConnectOptions(int argc, char** argv, ConnectOptions& options,
                                  std::string& message) {
  // A view into argv, which outlives this call, so no copy is needed.
  std::optional<std::string_view> url;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help") {
      message = usage;
      return OptionsResult::answered;
    }
    if (option == "--version") {
      message = "quenmarl-connect " QUENMARL_VERSION "\n";
      return OptionsResult::answered;
    }
    const bool takesValue = option == "--name" || option == "--watch" || option == "--ca";
    // The next argument is taken whatever it looks like: "--name --help" sets the name to
    // "--help". An option given last has no value and falls through to the error below.
    if (takesValue && i + 1 < argc) {
      const std::string value = argv[++i];
      if (option == "--name") options.name = value;
      if (option == "--watch") options.watch = value;
      if (option == "--ca") options.ca = value;
      continue;
    }
    // A second URL fails the `!url` test and is reported as an unknown option.
    if (!takesValue && !option.starts_with("-") && !url) {
      url = option;
      continue;
    }
    message =
        "quenmarl-connect: unknown option or missing value: " + std::string(option) + "\n" + usage;
    return OptionsResult::invalid;
  }
  std::string problem = "no URL given";
  if (options.name && options.watch) problem = "--name and --watch go one at a time";
  // parseUrl is skipped when --name and --watch clash, so it cannot replace that message with one
  // about the URL.
  if (url && !(options.name && options.watch) && parseUrl(*url, options.url, problem))
    return OptionsResult::run;
  message = "quenmarl-connect: " + problem + "\n" + usage;
  return OptionsResult::invalid;
}
