// Another program's window that takes drops, as a file manager or an editor
// does: it shows what was dropped on it and writes it to standard output
// (the formats offered, then the URIs, then the text), once per drop.
// Usage: drop_target

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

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
        std::printf("actions: %s\n", event->possibleActions() == (Qt::CopyAction | Qt::LinkAction) ? "copy link" : "other");
        std::fflush(stdout);
        setText(shown);
        event->acceptProposedAction();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DropTarget target;
    target.show();
    return app.exec();
}
