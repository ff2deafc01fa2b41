// A throwaway PostgreSQL cluster for the tests: initdb in a temporary folder
// and pg_ctl start on a free loopback port, as an unprivileged user (the
// server refuses root), stopped and removed when the test program ends.
#pragma once

#include <string>

// Empty when PostgreSQL is installed, else what is missing.
std::string postgresMissing();
// A URL of a new, empty database in the test program's one cluster, started
// on first use; empty with `error` when the cluster could not start.
std::string freshPostgresDatabase(std::string& error);
// Stops the cluster's server (fast: open sessions end) and starts it again on
// the same data and port, as a restart of the database would; false when it
// could not.
bool pausePostgres();
bool resumePostgres();
