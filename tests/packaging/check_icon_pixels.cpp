// Checks the rendered theme icons against the program's drawing, read here
// from its XPM text without Qt's reader, and against pictures built here by
// repeating its pixels rather than by sampling the way the renderer does:
// the 32-pixel icon is the drawing itself, the 64-pixel icon shows every
// pixel of it as a 2 by 2 block, the 48-pixel icon shows its columns and
// rows 2 and 1 times in turn, and every pixel of the 16-pixel icon has a
// colour of the 2 by 2 block of the drawing it stands for (the blocks paired
// up one way for the whole icon), with none of the drawing's colours lost.
// Any blending, a different picture, a shifted row or a lost detail fails.
//
// Usage: check_icon_pixels THEME_DIR ICON_NAME

#include "app/icon.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A picture as rows of colours; every fully transparent pixel is 0.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<QRgb> pixels;

    QRgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[static_cast<size_t>(y * width + x)];
    }
};

int failures = 0;

void fail(const std::string& what)
{
    if (++failures <= 10)
        std::printf("%s\n", what.c_str());
}

// Reads an XPM drawing: "width height colours characters-per-pixel", one
// line per colour ("key c #RRGGBB" or "key c None"), then the rows.
Picture decodeXpm(const char* const* xpm)
{
    std::istringstream header(xpm[0]);
    int colours = 0;
    int perPixel = 0;
    Picture picture;
    header >> picture.width >> picture.height >> colours >> perPixel;
    std::map<std::string, QRgb> palette;
    for (int i = 1; i <= colours; ++i) {
        const std::string line = xpm[i];
        const std::string key = line.substr(0, static_cast<size_t>(perPixel));
        std::istringstream rest(line.substr(static_cast<size_t>(perPixel)));
        std::string kind;
        std::string value;
        rest >> kind >> value;
        if (kind != "c" || (value != "None" && (value.size() != 7 || value[0] != '#'))) {
            std::printf("the drawing's colour line '%s' is not 'KEY c #RRGGBB' or 'KEY c None'\n",
                        line.c_str());
            std::exit(1);
        }
        palette[key] = value == "None" ? 0 : (0xFF000000u | std::stoul(value.substr(1), nullptr, 16));
    }
    for (int y = 0; y < picture.height; ++y) {
        const std::string row = xpm[1 + colours + y];
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(palette.at(row.substr(static_cast<size_t>(x * perPixel), perPixel)));
    }
    return picture;
}

// The picture with its column i and its row i each repeated repeats(i)
// times.
template <typename Repeats>
Picture repeated(const Picture& source, Repeats repeats)
{
    std::vector<int> columns;
    for (int x = 0; x < source.width; ++x)
        columns.insert(columns.end(), static_cast<size_t>(repeats(x)), x);
    std::vector<int> rows;
    for (int y = 0; y < source.height; ++y)
        rows.insert(rows.end(), static_cast<size_t>(repeats(y)), y);
    Picture result{static_cast<int>(columns.size()), static_cast<int>(rows.size()), {}};
    for (const int y : rows) {
        for (const int x : columns)
            result.pixels.push_back(source.at(x, y));
    }
    return result;
}

Picture load(const QString& themeDir, const QString& name, int size)
{
    const QString file = QStringLiteral("%1/%2x%2/apps/%3.png").arg(themeDir).arg(size).arg(name);
    const QImage image = QImage(file).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull() || image.width() != size || image.height() != size) {
        fail(qPrintable(QStringLiteral("%1 is missing or not %2 by %2 pixels").arg(file).arg(size)));
        return {};
    }
    Picture picture{size, size, {}};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            picture.pixels.push_back(qAlpha(pixel) == 0 ? 0 : pixel);
        }
    }
    return picture;
}

std::string where(int size, int x, int y)
{
    return std::to_string(size) + "x" + std::to_string(size) + " icon, pixel (" + std::to_string(x) + ", " +
           std::to_string(y) + "): ";
}

void checkSame(const Picture& icon, const Picture& expected, const char* what)
{
    if (icon.width == 0)
        return;
    if (icon.width != expected.width || icon.height != expected.height) {
        fail(std::to_string(icon.width) + "x" + std::to_string(icon.height) +
             " icon: the expected picture is " + std::to_string(expected.width) + "x" +
             std::to_string(expected.height));
        return;
    }
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            if (icon.at(x, y) != expected.at(x, y))
                fail(where(icon.width, x, y) + what);
        }
    }
}

std::set<QRgb> coloursOf(const Picture& picture)
{
    return {picture.pixels.begin(), picture.pixels.end()};
}

// True when every pixel of the half-size icon has one of the colours of the
// drawing's 2 by 2 block that starts at (2x - shiftX, 2y - shiftY).
bool pixelsFromBlocks(const Picture& icon, const Picture& drawing, int shiftX, int shiftY)
{
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            bool found = false;
            for (int dy = 0; dy < 2 && !found; ++dy) {
                for (int dx = 0; dx < 2 && !found; ++dx)
                    found = icon.at(x, y) == drawing.at(2 * x + dx - shiftX, 2 * y + dy - shiftY);
            }
            if (!found)
                return false;
        }
    }
    return true;
}

void checkHalved(const Picture& icon, const Picture& drawing)
{
    if (icon.width == 0)
        return;
    bool fromBlocks = false;
    for (int shift = 0; shift < 4 && !fromBlocks; ++shift)
        fromBlocks = pixelsFromBlocks(icon, drawing, shift % 2, shift / 2);
    if (!fromBlocks)
        fail(
            "16x16 icon: for every pairing of the drawing's rows and columns some pixel has a colour its "
            "block "
            "does not have");
    if (coloursOf(icon) != coloursOf(drawing)) {
        fail("16x16 icon: has " + std::to_string(coloursOf(icon).size()) + " colours, the drawing " +
             std::to_string(coloursOf(drawing).size()) + "; a detail was lost or blended");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: check_icon_pixels THEME_DIR ICON_NAME\n");
        return 2;
    }
    const QString themeDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const Picture drawing = decodeXpm(scoutlyIconXpm());

    checkSame(load(themeDir, name, 32), drawing, "not the drawing's pixel");
    checkSame(load(themeDir, name, 64), repeated(drawing, [](int) { return 2; }),
              "not the drawing's pixel doubled");
    checkSame(load(themeDir, name, 128), repeated(drawing, [](int) { return 4; }),
              "not the drawing's pixel shown 4 by 4 times");
    checkSame(load(themeDir, name, 256), repeated(drawing, [](int) { return 8; }),
              "not the drawing's pixel shown 8 by 8 times");
    checkSame(load(themeDir, name, 48), repeated(drawing, [](int i) { return i % 2 == 0 ? 2 : 1; }),
              "not the drawing's pixel, its columns and rows shown 2 and 1 times in turn");
    checkHalved(load(themeDir, name, 16), drawing);

    if (failures > 0) {
        std::printf("%d fault(s)\n", failures);
        return 1;
    }
    return 0;
}
