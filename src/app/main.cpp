#include "app/scoutly.h"
#include "platform/process_limits.h"
#include "platform/look.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

// The program takes no command line of its own beyond --help and --version
// (and the options every Qt program takes, which QApplication removes).
class CommandLine {
public:
    CommandLine()
    {
        m_parser.setApplicationDescription(QStringLiteral("Find files by name or by the text they contain."));
        m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        m_parser.addHelpOption();
        m_parser.addVersionOption();
    }

    // Answers --help and --version from the arguments alone, before the
    // window system is opened, so they work without a display. Anything
    // else is left for answer(), once Qt has taken its own options.
    std::optional<int> answerEarly(int argc, char** argv)
    {
        if (argc < 2)
            return std::nullopt;
        const QCoreApplication core(argc, argv);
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
        if (!m_parser.positionalArguments().isEmpty()) {
            return refuse(
                QFileInfo(arguments.constFirst()).fileName(),
                QStringLiteral("Unexpected argument '%1'.").arg(m_parser.positionalArguments().constFirst()));
        }
        if (m_parser.isSet(QStringLiteral("help-all")))
            return std::nullopt;
        return answerRequest();
    }

    // Answers the arguments that Qt left: --help, --version, --help-all, or
    // a one-line error and the usage for anything the program does not take.
    std::optional<int> answer(const QApplication& app)
    {
        const QStringList arguments = QApplication::arguments();
        const QString program = QFileInfo(arguments.constFirst()).fileName();
        if (!m_parser.parse(arguments))
            return refuse(program, m_parser.errorText());
        if (!m_parser.positionalArguments().isEmpty()) {
            return refuse(
                program,
                QStringLiteral("Unexpected argument '%1'.").arg(m_parser.positionalArguments().constFirst()));
        }
        // Only QCommandLineParser can list Qt's own options; it prints them
        // and ends the program.
        if (m_parser.isSet(QStringLiteral("help-all")))
            m_parser.process(app);
        return answerRequest();
    }

private:
    // The options QApplication takes for itself on X11 and Wayland.
    static bool isQtOption(const QString& name)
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

    std::optional<int> answerRequest() const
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

    int refuse(const QString& program, const QString& error) const
    {
        std::fprintf(stderr, "%s: %s\n%s", qPrintable(program), qPrintable(error),
                     qPrintable(m_parser.helpText()));
        return 2;
    }

    QCommandLineParser m_parser;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral(SCOUTLY_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(SCOUTLY_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(SCOUTLY_APP_ID));

    CommandLine commandLine;
    if (const std::optional<int> code = commandLine.answerEarly(argc, argv))
        return *code;
    // A search holds a directory open for every level below its start.
    platform::raiseDescriptorLimit();

    QApplication app(argc, argv);
    if (const std::optional<int> code = commandLine.answer(app))
        return *code;
    platform::applyClassicLook();

    Scoutly window;
    window.show();

    // Drive table entries that could not be used are named once the window
    // is open; the program goes on with the good ones.
    QTimer::singleShot(0, &window, [] { ReportUnusableDrives(); });
    return app.exec();
}
