// Another program's window that takes drops, as a file manager or an editor
// does: it shows what was dropped on it and writes it to standard output
// (the formats offered, then the URIs, then the text), once per drop. Its
// Ctrl+C copies a text of its own, and its Ctrl+V writes what the clipboard
// holds, the same way, each line after "pasted ". With --hold-clipboard it
// is instead a program that takes the clipboard as it starts, with a text of
// its own, writes "holding" and holds it until it is ended.
// Usage: drop_target [--hold-clipboard TEXT]

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {

class DropTarget : public QLabel {
public:
    DropTarget()
    {
        setWindowTitle(QStringLiteral("Drop target"));
        setAcceptDrops(true);
        setAlignment(Qt::AlignTop | Qt::AlignLeft);
        setWordWrap(true);
        setMargin(8);
        setText(QStringLiteral("Drop files here"));
        setGeometry(560, 80, 420, 300);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(QStringLiteral("copied in the other program"));
            std::printf("copied\n");
        } else if (event->matches(QKeySequence::Paste)) {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            std::printf("pasted formats: %s\n", data ? qPrintable(data->formats().join(u' ')) : "");
            for (const QUrl& url : data ? data->urls() : QList<QUrl>{})
                std::printf("pasted uri: %s\n", url.toEncoded().constData());
            for (const QString& line : data ? data->text().split(u'\n') : QStringList{})
                std::printf("pasted text: %s\n", qPrintable(line));
            std::printf("pasted.\n");
        } else {
            QLabel::keyPressEvent(event);
        }
        std::fflush(stdout);
    }
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        const QMimeData* data = event->mimeData();
        QString shown = QStringLiteral("Dropped:\n");
        std::printf("formats: %s\n", qPrintable(data->formats().join(u' ')));
        for (const QUrl& url : data->urls()) {
            std::printf("uri: %s\n", url.toEncoded().constData());
            shown += url.toString() + u'\n';
        }
        for (const QString& line : data->text().split(u'\n'))
            std::printf("text: %s\n", qPrintable(line));
        std::printf("actions: %s\n",
                    event->possibleActions() == (Qt::CopyAction | Qt::LinkAction) ? "copy link" : "other");
        std::fflush(stdout);
        setText(shown);
        event->acceptProposedAction();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--hold-clipboard") == 0) {
        QGuiApplication::clipboard()->setText(QString::fromLocal8Bit(argv[2]));
        std::printf("holding\n");
        std::fflush(stdout);
        return app.exec();
    }
    DropTarget target;
    target.show();
    return app.exec();
}
