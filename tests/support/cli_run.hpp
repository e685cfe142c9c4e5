#pragma once
// The companion run as a subprocess by the CLI tests: its status, standard output and error.
// ASTRALDA_CLI_PATH is the built program, defined for each CLI test target.

#include "io/csv.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

struct CliRun {
    int status = -1; ///< -1 when the program did not end normally
    std::string out;
    std::string err;
    std::vector<std::vector<std::string>> rows() const { return csv::parse(out); }
};

inline CliRun run_cli(const QStringList& args, const QString& program = ASTRALDA_CLI_PATH,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    CliRun r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

} // namespace testing_support
