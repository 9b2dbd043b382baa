// Checks the rendered theme icons against the window's own drawing: the
// 32-pixel icon is the drawing itself, the 64- and 48-pixel icons repeat its
// pixels (each one 2 times, or 1 and 2 times in turn), and the 16-pixel icon
// has exactly the drawing's colours, each pixel one that the drawing has
// where that pixel lies. Any blending, a different picture or a lost detail
// fails.
//
// Usage: check_icon_pixels THEME_DIR

#include "app/icon.h"

#include <QColor>
#include <QImage>
#include <QSet>

#include <cstdio>

namespace {

QRgb colourAt(const QImage& image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    return qAlpha(pixel) == 0 ? 0 : pixel;
}

QSet<QRgb> coloursOf(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(colourAt(image, x, y));
        }
    }
    return colours;
}

int failures = 0;

void fail(int size, int x, int y, const char* what)
{
    if (++failures <= 10) {
        std::printf("%dx%d icon, pixel (%d, %d): %s\n", size, size, x, y, what);
    }
}

QImage load(const QString& themeDir, int size)
{
    const QString file = QStringLiteral("%1/%2x%2/apps/scoutly.png").arg(themeDir).arg(size);
    const QImage image(file);
    if (image.isNull() || image.width() != size || image.height() != size) {
        std::printf("%s is missing or not %d by %d pixels\n", qPrintable(file), size, size);
        ++failures;
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// An icon at the drawing's size or larger: every pixel is a copy of the
// drawing's pixel under it, nearest neighbour.
void checkEnlarged(const QImage& drawing, const QString& themeDir, int size)
{
    const QImage icon = load(themeDir, size);
    if (icon.isNull()) {
        return;
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int fromX = x * drawing.width() / size;
            const int fromY = y * drawing.height() / size;
            if (colourAt(icon, x, y) != colourAt(drawing, fromX, fromY)) {
                fail(size, x, y, "not the drawing's pixel under it");
            }
        }
    }
}

// The half-size icon: each pixel stands for a 2 by 2 block of the drawing,
// the blocks starting at an even or at an odd row and column, so its colour
// is one the drawing has within one pixel of the block's corner.
void checkHalved(const QImage& drawing, const QString& themeDir)
{
    const int size = drawing.width() / 2;
    const QImage icon = load(themeDir, size);
    if (icon.isNull()) {
        return;
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int fromX = 2 * x + dx;
                    const int fromY = 2 * y + dy;
                    const QRgb there = drawing.valid(fromX, fromY) ? colourAt(drawing, fromX, fromY) : 0;
                    found = colourAt(icon, x, y) == there;
                }
            }
            if (!found) {
                fail(size, x, y, "a colour the drawing does not have there");
            }
        }
    }
    if (coloursOf(icon) != coloursOf(drawing)) {
        std::printf("%dx%d icon: has %lld colours, the drawing %lld; a detail was lost or blended\n", size,
                    size, static_cast<long long>(coloursOf(icon).size()),
                    static_cast<long long>(coloursOf(drawing).size()));
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_icon_pixels THEME_DIR\n");
        return 2;
    }
    const QString themeDir = QString::fromLocal8Bit(argv[1]);
    const QImage drawing = QImage(scoutlyIconXpm()).convertToFormat(QImage::Format_ARGB32);

    checkEnlarged(drawing, themeDir, 32);
    checkEnlarged(drawing, themeDir, 48);
    checkEnlarged(drawing, themeDir, 64);
    checkHalved(drawing, themeDir);

    if (failures > 0) {
        std::printf("%d fault(s)\n", failures);
        return 1;
    }
    return 0;
}
