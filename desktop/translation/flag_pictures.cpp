/*
 * Draws the language table's flag pictures into pixmaps. Each kFlags entry gives its bands as
 * colour letters, plus an emblem. flagPicture paints the bands without antialiasing and then the
 * emblem with it, on a kFlagWidth by kFlagHeight pixmap. flagPictures builds one icon per table
 * entry in table order, so an icon's position matches its flag number; the unused entry gets an
 * empty icon.
 */
#include "desktop/translation/flag_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>
#include <string_view>

namespace qvd {
namespace {

// What is drawn over a flag's bands.
enum class Emblem {
    None,
    UnionFlag,           // saltires and cross of the United Kingdom
    HoistTriangle,       // Czech Republic
    Shield,              // Slovakia
    Sphere,              // Portugal
    CantonCross,         // Greece
    CantonCrescentStar,  // Malaysia
    Eagle,               // Egypt
    CrescentStar,        // Turkey
    HexagramStar,        // Israel
};

// A flag: equal bands, one letter per band (a colour given twice makes a band
// twice as wide), across (horizontal) or along the hoist, and its emblem.
struct FlagDesign {
    // Null marks a slot no language uses, and flagPicture returns a null pixmap for it.
    const char* country;
    Qt::Orientation bands;
    const char* colours;
    Emblem emblem;
};

// Indexed by the language table's flag numbers; 14 belongs to no language.
constexpr FlagDesign kFlags[] = {
    {"United Kingdom", Qt::Horizontal, "N", Emblem::UnionFlag},
    {"Czech Republic", Qt::Horizontal, "WR", Emblem::HoistTriangle},
    {"Slovakia", Qt::Horizontal, "WBR", Emblem::Shield},
    {"Portugal", Qt::Vertical, "GGRRR", Emblem::Sphere},
    {"France", Qt::Vertical, "BWR", Emblem::None},
    {"Germany", Qt::Horizontal, "KRY", Emblem::None},
    {"Russia", Qt::Horizontal, "WBR", Emblem::None},
    {"Ukraine", Qt::Horizontal, "LY", Emblem::None},
    {"Greece", Qt::Horizontal, "LWLWLWLWL", Emblem::CantonCross},
    {"Poland", Qt::Horizontal, "WR", Emblem::None},
    {"Italy", Qt::Vertical, "GWR", Emblem::None},
    {"Spain", Qt::Horizontal, "RYYR", Emblem::None},
    {"Netherlands", Qt::Horizontal, "RWB", Emblem::None},
    {"Malaysia", Qt::Horizontal, "RWRWRWRWRWRWRW", Emblem::CantonCrescentStar},
    {nullptr, Qt::Horizontal, "", Emblem::None},
    {"Egypt", Qt::Horizontal, "RWK", Emblem::Eagle},
    {"Turkey", Qt::Horizontal, "R", Emblem::CrescentStar},
    {"Israel", Qt::Horizontal, "WBWWWBW", Emblem::HexagramStar},
};

// Maps a band letter to its colour; any other letter gives grey.
QColor colour(char letter) {
    switch (letter) {
        case 'W':
            return QColor(0xff, 0xff, 0xff);
        case 'R':
            return QColor(0xd5, 0x1e, 0x22);
        case 'B':
            return QColor(0x00, 0x39, 0xa6);
        case 'L':
            return QColor(0x0d, 0x5e, 0xaf);
        case 'N':
            return QColor(0x01, 0x21, 0x69);
        case 'K':
            return QColor(0x00, 0x00, 0x00);
        case 'Y':
            return QColor(0xff, 0xcc, 0x00);
        case 'G':
            return QColor(0x00, 0x84, 0x3c);
        default:
            return QColor(0x80, 0x80, 0x80);
    }
}

void bands(QPainter& painter, const FlagDesign& flag) {
    const std::string_view letters(flag.colours);
    const int count = int(letters.size());
    // Horizontal bands divide the height and vertical bands divide the width.
    const int length = flag.bands == Qt::Horizontal ? kFlagHeight : kFlagWidth;
    for (int i = 0; i < count; ++i) {
        // Whole pixels, so that the bands have sharp edges.
        const int from = i * length / count;
        // Each edge is computed from the band index rather than by adding widths, so rounding
        // never accumulates and the last band ends exactly at length. Example: three bands over 14
        // rows give 0–4, 4–9 and 9–14; "GGRRR" over 20 columns gives green 0–8 and red 8–20.
        const int to = (i + 1) * length / count;
        const QRect band = flag.bands == Qt::Horizontal ? QRect(0, from, kFlagWidth, to - from)
                                                        : QRect(from, 0, to - from, kFlagHeight);
        painter.fillRect(band, colour(letters[std::size_t(i)]));
    }
}

// Alternates the outer and inner radius over 2 × points vertices, half a point apart, starting
// straight up and rotated by turn. Example: points 5 gives 10 vertices 36° apart.
QPolygonF star(QPointF centre, double outer, double inner, int points, double turn = 0) {
    QPolygonF polygon;
    for (int i = 0; i < 2 * points; ++i) {
        const double angle = turn - std::numbers::pi / 2 + i * std::numbers::pi / points;
        const double radius = i % 2 ? inner : outer;
        polygon << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return polygon;
}

// A crescent opening to the fly: a disc with a smaller one cut out of it.
void crescentAndStar(QPainter& painter, QPointF centre, double radius, int points, const QColor& ink) {
    QPainterPath crescent;
    crescent.addEllipse(centre, radius, radius);
    QPainterPath cut;
    // The cut disc is shifted 0.3 radius toward the fly and is 0.8 as large, so it reaches past
    // the outer edge on that side (0.3 + 0.8 = 1.1), leaving the crescent open there.
    cut.addEllipse(centre + QPointF(radius * 0.3, 0), radius * 0.8, radius * 0.8);
    painter.fillPath(crescent.subtracted(cut), ink);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // The star sits 1.35 radii toward the fly from the disc's centre, inside the crescent's
    // opening.
    painter.drawPolygon(star(centre + QPointF(radius * 1.35, 0), radius * 0.55, radius * 0.23, points));
}

void emblem(QPainter& painter, Emblem emblem) {
    const QRectF flag(0, 0, kFlagWidth, kFlagHeight);
    const QPointF middle = flag.center();
    // With no pen, filled shapes get no outline unless a case sets one.
    painter.setPen(Qt::NoPen);
    switch (emblem) {
        case Emblem::None:
            break;
        case Emblem::UnionFlag:
            // A 3-pixel white line with a 1-pixel red one drawn over it gives each diagonal a
            // white border. The upright cross is then laid over the diagonals, white 4 pixels wide
            // under red 2.
            painter.setPen(QPen(colour('W'), 3));
            painter.drawLine(flag.topLeft(), flag.bottomRight());
            painter.drawLine(flag.bottomLeft(), flag.topRight());
            painter.setPen(QPen(colour('R'), 1));
            painter.drawLine(flag.topLeft(), flag.bottomRight());
            painter.drawLine(flag.bottomLeft(), flag.topRight());
            painter.fillRect(QRectF(0, 5, kFlagWidth, 4), colour('W'));
            painter.fillRect(QRectF(8, 0, 4, kFlagHeight), colour('W'));
            painter.fillRect(QRectF(0, 6, kFlagWidth, 2), colour('R'));
            painter.fillRect(QRectF(9, 0, 2, kFlagHeight), colour('R'));
            break;
        case Emblem::HoistTriangle:
            painter.setBrush(colour('B'));
            // The triangle runs from the two hoist corners to the flag's centre at (10, 7).
            painter.drawPolygon(QPolygonF({flag.topLeft(), QPointF(10, 7), flag.bottomLeft()}));
            break;
        case Emblem::Shield: {
            QPainterPath shield;
            shield.moveTo(4, 3.5);
            shield.lineTo(10, 3.5);
            shield.lineTo(10, 8);
            shield.quadTo(10, 11, 7, 12);
            shield.quadTo(4, 11, 4, 8);
            shield.closeSubpath();
            // The 1-pixel white outline is stroked before the red fill, so the fill covers its
            // inner half and only a thin border remains outside the shield.
            painter.strokePath(shield, QPen(colour('W'), 1));
            painter.fillPath(shield, colour('R'));
            painter.fillRect(QRectF(6.5, 5, 1, 5), colour('W'));
            painter.fillRect(QRectF(5.5, 6.5, 3, 1), colour('W'));
            break;
        }
        case Emblem::Sphere:
            painter.setBrush(colour('Y'));
            painter.drawEllipse(QPointF(8, 7), 3.5, 3.5);
            painter.setBrush(colour('R'));
            painter.drawRect(QRectF(7, 5.5, 2, 3));
            break;
        case Emblem::CantonCross: {
            // The canton covers the top five of the nine stripes.
            const int side = 5 * kFlagHeight / 9;
            // Example: 5 × 14 / 9 is 7, so the canton is 9 wide and 7 high; its horizontal bar
            // covers rows 2–3 and its vertical bar columns 3–4.
            painter.fillRect(QRect(0, 0, side + 2, side), colour('L'));
            painter.fillRect(QRect(0, side / 2 - 1, side + 2, 2), colour('W'));
            painter.fillRect(QRect((side + 2) / 2 - 1, 0, 2, side), colour('W'));
            break;
        }
        case Emblem::CantonCrescentStar:
            painter.fillRect(QRect(0, 0, kFlagWidth / 2, 8), colour('N'));
            crescentAndStar(painter, QPointF(4, 4), 3, 7, colour('Y'));
            break;
        case Emblem::Eagle:
            painter.setBrush(QColor(0xc0, 0x93, 0x00));
            // A seven-point outline around the centre, in a colour that is not one of the band
            // letters.
            painter.drawPolygon(QPolygonF({middle + QPointF(0, -2.5), middle + QPointF(3, -1), middle + QPointF(1, 0),
                                           middle + QPointF(1.5, 2.5), middle + QPointF(-1.5, 2.5),
                                           middle + QPointF(-1, 0), middle + QPointF(-3, -1)}));
            break;
        case Emblem::CrescentStar:
            crescentAndStar(painter, QPointF(7.5, 7), 4, 5, colour('W'));
            break;
        case Emblem::HexagramStar:
            // Two outlined triangles, one pointing up and one pointing down, overlap at the centre
            // to form the star.
            painter.setPen(QPen(colour('B'), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolygon(
                QPolygonF({middle + QPointF(0, -3.5), middle + QPointF(3, 1.75), middle + QPointF(-3, 1.75)}));
            painter.drawPolygon(
                QPolygonF({middle + QPointF(0, 3.5), middle + QPointF(3, -1.75), middle + QPointF(-3, -1.75)}));
            break;
    }
}

}  // namespace

QPixmap flagPicture(int index) {
    // A negative index, one past the end, or the unused slot all give a null pixmap.
    if (index < 0 || index >= int(std::size(kFlags)) || !kFlags[index].country) return QPixmap();
    const FlagDesign& flag = kFlags[index];
    QPixmap picture(kFlagWidth, kFlagHeight);
    {
        // The painter lives in its own block, so it finishes painting before the pixmap is
        // returned.
        QPainter painter(&picture);
        bands(painter, flag);
        // Antialiasing is switched on only after the bands, so their edges stay sharp while the
        // emblem's curves are smoothed.
        painter.setRenderHint(QPainter::Antialiasing);
        emblem(painter, flag.emblem);
    }
    return picture;
}

QList<QIcon> flagPictures() {
    QList<QIcon> pictures;
    // Every index gets an entry, the unused one too, so a flag number is its position in the list.
    for (int index = 0; index < int(std::size(kFlags)); ++index) pictures.append(QIcon(flagPicture(index)));
    return pictures;
}

}  // namespace qvd
