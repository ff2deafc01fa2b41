// A throwaway PostgreSQL cluster for tests: made with initdb in a scratch
// folder and run with pg_ctl on a free loopback port, as an unprivileged user
// when the tests run as root (PostgreSQL refuses root). Trust on loopback.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class PgTestCluster {
 public:
  PgTestCluster();  // made, not started
  PgTestCluster(const PgTestCluster&) = delete;
  PgTestCluster& operator=(const PgTestCluster&) = delete;
  ~PgTestCluster();
  // False with the reason when PostgreSQL is not installed or did not start.
  bool start(std::string& error);
  bool stop();  // fast: open sessions are ended
  const std::string& url() const { return url_; }

 private:
  bool runTool(const std::string& tool, const std::vector<std::string>& arguments);
  std::filesystem::path folder_;
  std::filesystem::path binaries_;
  std::string url_;
  int port_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool made_ = false;
};
