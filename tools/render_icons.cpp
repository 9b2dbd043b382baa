// Renders the program's icon for the desktop's icon theme, from the same
// drawing that the window and the About box show. The drawing is 32 by 32
// pixels in 16 colours; every other size is made by repeating or dropping
// whole pixels, never by blending, so each size keeps the drawing's colours.
//
// Usage: scoutly_render_icons OUTPUT_DIR
// writes OUTPUT_DIR/NxN/apps/scoutly.png for N = 16, 32, 48, 64, 128 and 256.

#include "app/icon.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QSet>

#include <cstdio>
#include <map>
#include <utility>

namespace {

constexpr int DrawingSize = 32;

QRgb normalized(QRgb pixel)
{
    // Every fully transparent pixel counts as the same colour.
    return qAlpha(pixel) == 0 ? 0 : pixel;
}

// Nearest-neighbour scaling: each target pixel takes the source pixel under
// its top-left corner.
QImage scaleNearest(const QImage& source, int size)
{
    QImage target(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            target.setPixel(x, y, source.pixel(x * source.width() / size, y * source.height() / size));
        }
    }
    return target;
}

// One way to halve the drawing: every target pixel stands for the 2 by 2
// block of source pixels that starts at (2x - shiftX, 2y - shiftY) and takes
// the colour most of them have. A tie goes to the darker colour, so a
// one-pixel black outline that covers half a block survives.
QImage halve(const QImage& source, int shiftX, int shiftY)
{
    const int size = source.width() / 2;
    QImage target(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::map<QRgb, int> counts;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const QPoint at(2 * x + dx - shiftX, 2 * y + dy - shiftY);
                    ++counts[source.valid(at) ? normalized(source.pixel(at)) : 0];
                }
            }
            QRgb best = 0;
            int bestCount = 0;
            for (const auto& [colour, count] : counts) {
                const bool darker = qAlpha(colour) != 0 && (qAlpha(best) == 0 || qGray(colour) < qGray(best));
                if (count > bestCount || (count == bestCount && darker)) {
                    best = colour;
                    bestCount = count;
                }
            }
            target.setPixel(x, y, best);
        }
    }
    return target;
}

QSet<QRgb> coloursOf(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(normalized(image.pixel(x, y)));
        }
    }
    return colours;
}

// True when shifting the blocks by (shiftX, shiftY) pushes a drawn pixel of
// the last column or row out of the picture.
bool shiftLosesPixels(const QImage& source, int shiftX, int shiftY)
{
    for (int i = 0; i < source.width(); ++i) {
        if ((shiftX != 0 && qAlpha(source.pixel(source.width() - 1, i)) != 0) ||
            (shiftY != 0 && qAlpha(source.pixel(i, source.height() - 1)) != 0)) {
            return true;
        }
    }
    return false;
}

// The half-size icon. A thin detail such as the red dotted line across the
// lens covers one pixel in each block it touches and would lose every vote;
// of the four ways to pair up rows and columns, the first one that keeps all
// of the drawing's colours and drops none of its pixels is used.
QImage reduceToHalf(const QImage& source)
{
    const QSet<QRgb> wanted = coloursOf(source);
    constexpr std::pair<int, int> Shifts[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& [shiftX, shiftY] : Shifts) {
        if (shiftLosesPixels(source, shiftX, shiftY)) {
            continue;
        }
        QImage half = halve(source, shiftX, shiftY);
        if (coloursOf(half) == wanted) {
            return half;
        }
    }
    return halve(source, 0, 0);
}

bool save(const QImage& image, const QString& outputDir)
{
    const QString name = QStringLiteral("%1x%1").arg(image.width());
    const QString dir = outputDir + QLatin1Char('/') + name + QStringLiteral("/apps");
    const QString file = dir + QStringLiteral("/scoutly.png");
    if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
        std::fprintf(stderr, "scoutly_render_icons: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: scoutly_render_icons OUTPUT_DIR\n");
        return 2;
    }
    const QString outputDir = QString::fromLocal8Bit(argv[1]);

    const QImage drawing = QImage(scoutlyIconXpm()).convertToFormat(QImage::Format_ARGB32);
    if (drawing.width() != DrawingSize || drawing.height() != DrawingSize) {
        std::fprintf(stderr, "scoutly_render_icons: the icon's drawing is not %d by %d pixels\n", DrawingSize,
                     DrawingSize);
        return 1;
    }

    const QImage sizes[] = {
        reduceToHalf(drawing),
        drawing,
        scaleNearest(drawing, DrawingSize * 3 / 2),
        scaleNearest(drawing, DrawingSize * 2),
        // Docks, the application grid and software centres show the icon
        // large.
        scaleNearest(drawing, DrawingSize * 4),
        scaleNearest(drawing, DrawingSize * 8),
    };
    for (const QImage& image : sizes) {
        if (!save(image, outputDir)) {
            return 1;
        }
    }
    return 0;
}
