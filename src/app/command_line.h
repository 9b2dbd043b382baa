#pragma once

#include <QCommandLineParser>
#include <QString>

#include <optional>
#include <string>

class QApplication;

// The program's command line: --help, --version and one folder to start in
// (and the options every Qt program takes, which QApplication removes).
class CommandLine {
public:
    CommandLine(int argc, char** argv);

    // The DOS directory of the folder the command line named; empty when it
    // named none.
    const QString& startFolder() const { return m_startFolder; }

    // Answers --help and --version from the arguments alone, before the
    // window system is opened, so they work without a display. Anything
    // else is left for answer(), once Qt has taken its own options.
    std::optional<int> answerEarly();

    // Answers the arguments that Qt left: --help, --version, --help-all, or
    // a one-line error and the usage for anything the program does not take.
    std::optional<int> answer(const QApplication& app);

private:
    std::optional<int> answerRequest() const;
    std::optional<int> takeFolder(const QString& program);
    std::string hostBytesOf(const QString& argument) const;
    int refuse(const QString& program, const QString& error) const;

    int m_argc;
    char** m_argv;
    QCommandLineParser m_parser;
    QString m_startFolder;
};
