#include "app/command_line.h"

#include "platform/drive/dos_drives.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

// The options QApplication takes for itself on X11 and Wayland.
bool isQtOption(const QString& name)
{
    static const QStringList options = {
        QStringLiteral("platform"),
        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),
        QStringLiteral("reverse"),
        QStringLiteral("session"),
        QStringLiteral("display"),
        QStringLiteral("geometry"),
        QStringLiteral("style"),
        QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"),
        QStringLiteral("qmljsdebugger"),
        QStringLiteral("nograb"),
        QStringLiteral("dograb"),
        QStringLiteral("sync"),
        QStringLiteral("name"),
        QStringLiteral("title"),
        QStringLiteral("visual"),
        QStringLiteral("ncols"),
        QStringLiteral("cmap"),
        QStringLiteral("im"),
        QStringLiteral("inputstyle"),
        QStringLiteral("fn"),
        QStringLiteral("font"),
        QStringLiteral("bg"),
        QStringLiteral("background"),
        QStringLiteral("fg"),
        QStringLiteral("foreground"),
        QStringLiteral("btn"),
        QStringLiteral("button"),
    };
    return options.contains(name);
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv) : m_argc(argc), m_argv(argv)
{
    m_parser.setApplicationDescription(
        QStringLiteral("Find files by name or by the text they contain.\n\n"
                       "With a FOLDER the window opens in it, its drive and directory shown, as if\n"
                       "the program had been started from there; without one, in the current\n"
                       "working directory. A folder that does not exist or is on no drive ends\n"
                       "the program with exit status 2."));
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    m_parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("The folder to start in."),
                                   QStringLiteral("[FOLDER]"));
}

std::optional<int> CommandLine::answerEarly()
{
    if (m_argc < 2)
        return std::nullopt;
    int argc = m_argc;
    const QCoreApplication core(argc, m_argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (!m_parser.parse(arguments)) {
        // An option that neither the program nor Qt takes is refused
        // here, where no display is needed to say so.
        QStringList unknown;
        for (const QString& name : m_parser.unknownOptionNames()) {
            if (!isQtOption(name))
                unknown << name;
        }
        if (unknown.isEmpty())
            return std::nullopt;
        const QString error =
            unknown.size() == 1
                ? QStringLiteral("Unknown option '%1'.").arg(unknown.constFirst())
                : QStringLiteral("Unknown options: %1.").arg(unknown.join(QStringLiteral(", ")));
        return refuse(QFileInfo(arguments.constFirst()).fileName(), error);
    }
    if (m_parser.isSet(QStringLiteral("help-all")))
        return std::nullopt;
    if (const std::optional<int> code = answerRequest())
        return code;
    return takeFolder(QFileInfo(arguments.constFirst()).fileName());
}

std::optional<int> CommandLine::answer(const QApplication& app)
{
    const QStringList arguments = QApplication::arguments();
    const QString program = QFileInfo(arguments.constFirst()).fileName();
    if (!m_parser.parse(arguments))
        return refuse(program, m_parser.errorText());
    // Only QCommandLineParser can list Qt's own options; it prints them
    // and ends the program.
    if (m_parser.isSet(QStringLiteral("help-all")))
        m_parser.process(app);
    if (const std::optional<int> code = answerRequest())
        return code;
    return takeFolder(program);
}

std::optional<int> CommandLine::answerRequest() const
{
    if (m_parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(m_parser.helpText()), stdout);
        return 0;
    }
    if (m_parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

// One folder at most; it must be a folder on a drive. A folder that
// cannot be used is named in one line, without the usage: the command
// line was right, the folder was not.
std::optional<int> CommandLine::takeFolder(const QString& program)
{
    const QStringList positional = m_parser.positionalArguments();
    if (positional.size() > 1)
        return refuse(program, QStringLiteral("Unexpected argument '%1'.").arg(positional.at(1)));
    if (positional.isEmpty())
        return std::nullopt;
    const platform::DriveTable::Folder folder =
        platform::DriveTable::instance().folderOnDrive(hostBytesOf(positional.constFirst()));
    if (folder.dosPath.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(folder.error));
        return 2;
    }
    m_startFolder = folder.dosPath;
    return std::nullopt;
}

// The bytes the user gave for an argument: Qt decodes the command line
// as UTF-8, which does not keep a byte that is no part of it.
std::string CommandLine::hostBytesOf(const QString& argument) const
{
    for (int i = m_argc - 1; i > 0; --i) {
        if (QString::fromLocal8Bit(m_argv[i]) == argument)
            return m_argv[i];
    }
    return argument.toStdString();
}

int CommandLine::refuse(const QString& program, const QString& error) const
{
    std::fprintf(stderr, "%s: %s\n%s", qPrintable(program), qPrintable(error),
                 qPrintable(m_parser.helpText()));
    return 2;
}
