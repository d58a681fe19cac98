/*
 * Checks the flag pictures of the language menu: each flag index a language uses must give a
 * picture of the flag size that differs from every other. Indices no language uses must give a
 * null picture, and sampled pixels must show each flag's bands in the right order. The last test
 * builds the language submenu with these pictures and compares each item's icon with its
 * language's flag.
 */
#include "desktop/translation/flag_pictures.h"

#include "desktop/translation/language_menu.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

namespace qvd {

class FlagPicturesTest : public QObject {
    Q_OBJECT

private:
    // Languages may share a flag, so the indices are kept once each, in the order of their first
    // use.
    static QList<int> usedFlags() {
        QList<int> flags;
        for (const LanguageEntry& language : languages())
            if (!flags.contains(language.flag)) flags.append(language.flag);
        return flags;
    }

private slots:
    void everyLanguageHasItsOwnFlag() {
        const QList<int> flags = usedFlags();
        // The shipped languages use 17 distinct flags.
        QCOMPARE(flags.size(), 17);
        for (int i = 0; i < flags.size(); ++i) {
            const QImage picture = flagPicture(flags[i]).toImage();
            QCOMPARE(picture.size(), QSize(kFlagWidth, kFlagHeight));
            // Comparing only with earlier flags checks each pair once.
            for (int j = 0; j < i; ++j)
                QVERIFY2(picture != flagPicture(flags[j]).toImage(),
                         qPrintable(QString("flags %1 and %2 look the same").arg(flags[i]).arg(flags[j])));
        }
    }

    void anIndexNoLanguageUsesHasNoPicture() {
        // -1 lies below every index; 14 and 18 are indices no language uses, so each must give a
        // null picture.
        for (const int unused : {-1, 14, 18}) QVERIFY(flagPicture(unused).isNull());
    }

    // Bands in the right order and direction.
    void theBandsLieAsOnTheFlags_data() {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        // Points near the top and bottom edges test horizontal bands; points at the left and right
        // of the middle row test vertical ones.
        QTest::newRow("Germany, top black") << 5 << QPoint(10, 1) << QColor(Qt::black);
        QTest::newRow("Germany, bottom gold") << 5 << QPoint(10, 12) << QColor(0xff, 0xcc, 0x00);
        QTest::newRow("France, hoist blue") << 4 << QPoint(1, 7) << QColor(0x00, 0x39, 0xa6);
        QTest::newRow("France, fly red") << 4 << QPoint(18, 7) << QColor(0xd5, 0x1e, 0x22);
        QTest::newRow("Poland, top white") << 9 << QPoint(10, 1) << QColor(Qt::white);
        QTest::newRow("Italy, hoist green") << 10 << QPoint(1, 7) << QColor(0x00, 0x84, 0x3c);
        QTest::newRow("Netherlands, bottom blue") << 12 << QPoint(10, 12) << QColor(0x00, 0x39, 0xa6);
    }
    void theBandsLieAsOnTheFlags() {
        QFETCH(int, flag);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        QCOMPARE(flagPicture(flag).toImage().pixelColor(at), colour);
    }

    void theLanguageSubmenuShowsTheFlags() {
        QString code = "ENG";
        const MTTranslate english(QString(), code);
        const LanguageMenu languageMenu(english, code, {[](const QString&) {}, [] {}});
        QMenu menu;
        languageMenu.CreateLanguageSubmenu(&menu, flagPictures());
        // The submenu holds one action per language and nothing else.
        QCOMPARE(menu.actions().size(), int(languages().size()));
        for (const LanguageEntry& language : languages()) {
            const QAction* item = menu.findChild<QAction*>(QStringLiteral("ami") + language.code);
            // Rendering the icon at the flag size lets it be compared pixel for pixel with the
            // picture itself.
            QCOMPARE(item->icon().pixmap(kFlagWidth, kFlagHeight).toImage(), flagPicture(language.flag).toImage());
        }
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::FlagPicturesTest)
#include "flag_pictures_qtest.moc"
