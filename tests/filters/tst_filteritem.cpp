/*
 * Checks the two texts a FILTERITEM carries: the command for libavfilter, read by FilterItemCmd,
 * and the name shown to the user, read by FilterItemName. InitFilterDataDefault fills each kind's
 * default parameters. UpdateFilterDataText rebuilds both texts from the parameters, and each test
 * calls it after changing them. Items come from fresh, which fills the struct with garbage first,
 * so any field the defaults leave unset would show in the checks. Other tests cover the colour
 * key's byte order, style numbers with no style of their own, and custom text copied unchanged.
 * The last test checks that numbers are written with a dot under a locale that uses commas.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <cstdio>

#include "filteritem.h"
#include "zdtestmain.h"

namespace
{

FILTERITEM fresh(uint32_t type)
{
    FILTERITEM item;
    memset(&item, 0xAB, sizeof(item)); // garbage the defaults must overwrite
    // These are set before the defaults: the defaults test checks that type, id and enabled
    // survive, and kinds that build no name of their own (sepia, the flips) keep "made".
    item.type = type;
    item.enabled = 1;
    item.id = 42;
    memcpy(item.name, "made", 5);
    InitFilterDataDefault(&item);
    return item;
}

QByteArray cmdOf(const FILTERITEM& item)
{
    return FilterItemCmd(item);
}

QByteArray nameOf(const FILTERITEM& item)
{
    return FilterItemName(item);
}

} // namespace

class TestFilterItem : public QObject
{
    Q_OBJECT
private slots:
    void defaults_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<QByteArray>("cmd");
        QTest::addColumn<QByteArray>("name");
        // The custom kind's default command is empty; its text only comes from what the user
        // enters.
        QTest::newRow("custom") << uint(FILTER_CUSTOM) << QByteArray()
                                << QByteArray("Custom filter");
        QTest::newRow("box blur") << uint(FILTER_BOXBLUR) << QByteArray("boxblur=50")
                                  << QByteArray("blur(50)");
        QTest::newRow("colour balance")
            << uint(FILTER_COLORBALANCE)
            << QByteArray("colorbalance=rs=0.0:gs=0.0:bs=0.0:rm=0.0:gm=0.0:bm=0.0:rh=0.0:gh=0.0:"
                          "bh=0.0")
            << QByteArray("Color balance (0.0,0.0,0.0)");
        QTest::newRow("sepia")
            << uint(FILTER_SEPIA)
            << QByteArray("colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131")
            << QByteArray("made");
        QTest::newRow("equalizer")
            << uint(FILTER_EQUALIZER)
            << QByteArray("eq=contrast=1.0:brightness=0.0:saturation=1.0:gamma=1.0:gamma_r=1.0:"
                          "gamma_g=1.0:gamma_b=1.0:gamma_weight=1.0")
            << QByteArray("Equalizer (1.0:0.0:1.0:1.0)");
        QTest::newRow("vflip") << uint(FILTER_VFLIP) << QByteArray("vflip") << QByteArray("made");
        QTest::newRow("hflip") << uint(FILTER_HFLIP) << QByteArray("hflip") << QByteArray("made");
        QTest::newRow("colour style")
            << uint(FILTER_COLORSTYLE) << QByteArray("lutyuv=y=val:u=val:v=val")
            << QByteArray("Color style (none)");
        // Similarity and blend are stored as percentages and written divided by 100 to two places:
        // a similarity of 30 becomes 0.30.
        QTest::newRow("colour key")
            << uint(FILTER_COLORKEY) << QByteArray("colorkey=0x00FF00:0.30:0.20")
            << QByteArray("Remove color (00FF00)");
    }

    void defaults()
    {
        QFETCH(uint, type);
        QFETCH(QByteArray, cmd);
        QFETCH(QByteArray, name);
        const FILTERITEM item = fresh(type);
        QCOMPARE(cmdOf(item), cmd);
        QCOMPARE(nameOf(item), name);
        QCOMPARE(item.id, 42u);
        QCOMPARE(item.enabled, 1u);
        QCOMPARE(item.type, type);
    }

    void colourBalanceNameFollowsTheRange()
    {
        FILTERITEM item = fresh(FILTER_COLORBALANCE);
        // Range 1 selects the second of each colour's three values: r[1] = 0.5 appears in the name
        // and as rm in the command.
        item.params.balance.range = 1;
        item.params.balance.r[1] = 0.5f;
        UpdateFilterDataText(&item);
        QVERIFY(nameOf(item).endsWith("(0.5,0.0,0.0)"));
        QVERIFY(cmdOf(item).contains(":rm=0.5:"));
        // A range out of a damaged file falls back to the shadows.
        item.params.balance.range = 1000000;
        // With the range out of bounds, the name shows r[0], so -1.0 appears.
        item.params.balance.r[0] = -1.0f;
        UpdateFilterDataText(&item);
        QVERIFY(nameOf(item).endsWith("(-1.0,0.0,0.0)"));
    }

    void colourKeyWritesRedFirst()
    {
        FILTERITEM item = fresh(FILTER_COLORKEY);
        // The stored value's low byte comes first in the command, so 0x0000FF is written 0xFF0000,
        // while the name shows the value as stored; similarity 100 gives 1.00 and blend 0 gives
        // 0.00.
        item.params.colorKey.color = 0x0000FF;
        item.params.colorKey.similarity = 100;
        item.params.colorKey.blend = 0;
        UpdateFilterDataText(&item);
        QCOMPARE(cmdOf(item), QByteArray("colorkey=0xFF0000:1.00:0.00"));
        QCOMPARE(nameOf(item), QByteArray("Remove color (0000FF)"));
    }

    void colourStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QByteArray>("cmd");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("gray") << 1 << QByteArray("lutyuv=u=128:v=128")
                              << QByteArray("Color style (Gray)");
        QTest::newRow("old film")
            << 2 << QByteArray("lutyuv=u=(val-maxval/2)*2+maxval/2:v=(val-maxval/2)*2+maxval/2")
            << QByteArray("Color style (Old film)");
        // Style 3 has no style of its own, so the texts stay as the defaults built them.
        QTest::newRow("unknown keeps texts")
            << 3 << QByteArray("lutyuv=y=val:u=val:v=val") << QByteArray("Color style (none)");
    }

    void colourStyles()
    {
        QFETCH(int, style);
        QFETCH(QByteArray, cmd);
        QFETCH(QByteArray, name);
        FILTERITEM item = fresh(FILTER_COLORSTYLE);
        item.params.style = style;
        UpdateFilterDataText(&item);
        QCOMPARE(cmdOf(item), cmd);
        QCOMPARE(nameOf(item), name);
    }

    void customTextIsCopiedByteForByte()
    {
        FILTERITEM item = fresh(FILTER_CUSTOM);
        // The text ends in two bytes above 0x7F; they must reach the command unchanged.
        const QByteArray text = "hue=s=0,\xC3\xA9";
        memset(item.params.text, 0, sizeof(item.params.text));
        memcpy(item.params.text, text.constData(), text.size());
        UpdateFilterDataText(&item);
        QCOMPARE(cmdOf(item), text);
        // A text filling its whole field (no terminator, as a file may hold)
        // is taken up to the field's end and stays terminated in cmd.
        memset(item.params.text, 'x', sizeof(item.params.text));
        UpdateFilterDataText(&item);
        // The field is 256 bytes long, so the command has room for 256 bytes plus a terminator.
        QCOMPARE(cmdOf(item), QByteArray(256, 'x'));
    }

    void unknownKindLeavesTextsAlone()
    {
        FILTERITEM item = fresh(FILTER_BOXBLUR);
        // Type 9 is past the last kind, so UpdateFilterDataText leaves the texts alone: the
        // command keeps radius 50, not 3.
        item.type = 9;
        item.params.radius = 3;
        UpdateFilterDataText(&item);
        QCOMPARE(cmdOf(item), QByteArray("boxblur=50"));
    }

    // Under a locale whose decimal separator is a comma, no number in a
    // filter string may carry one.
    void numbersIgnoreTheLocale()
    {
        // Built from the locales package's source: only a machine without it
        // skips; one that has it and cannot build or load it fails.
        if (!QFileInfo::exists("/usr/share/i18n/locales/de_DE"))
            QSKIP("the locales package is not installed: no de_DE to build");
        QTemporaryDir locales;
        const QString target = locales.path() + "/de_DE.UTF-8";
        // Exit status 1 is accepted as well as 0; what counts is that the target directory was
        // built.
        QVERIFY2(QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", target}) <= 1 &&
                     QFileInfo::exists(target),
                 "localedef did not build de_DE");
        // LOCPATH makes the C library look for locales in the temporary directory, so setlocale
        // can load the locale just built.
        qputenv("LOCPATH", locales.path().toLocal8Bit());
        const char* previous = setlocale(LC_NUMERIC, nullptr);
        const QByteArray saved = previous ? previous : "C";
        QVERIFY2(setlocale(LC_NUMERIC, "de_DE.UTF-8"), "the de_DE locale built does not load");
        char probe[32];
        // Formatting 0.5 shows whether the comma separator is really in force; without it, the
        // checks below would pass without testing anything.
        snprintf(probe, sizeof(probe), "%.1f", 0.5);
        const bool commaLocale = QByteArray(probe) == "0,5";

        QList<FILTERITEM> items;
        // The items are built while the comma locale is active. The locale and LOCPATH are
        // restored before any check can fail and return early, which would otherwise leave them
        // set for later tests.
        for (uint32_t type : {FILTER_COLORBALANCE, FILTER_EQUALIZER, FILTER_COLORKEY}) {
            FILTERITEM item = fresh(type);
            if (type == FILTER_COLORBALANCE)
                item.params.balance.r[2] = -0.7f;
            if (type == FILTER_EQUALIZER)
                item.params.eq.gamma_weight = 0.3f;
            UpdateFilterDataText(&item);
            items.append(item);
        }
        setlocale(LC_NUMERIC, saved.constData());
        qunsetenv("LOCPATH");
        QVERIFY2(commaLocale, "the test locale did not switch the decimal separator");
        for (const FILTERITEM& item : items)
            QVERIFY2(!cmdOf(item).contains(','), cmdOf(item).constData());
        // -0.7 in rh comes from r[2], and 0.3 from gamma_weight; the equalizer's name shows only
        // its first four values, so gamma_weight leaves it unchanged.
        QVERIFY(cmdOf(items.at(0)).contains("rh=-0.7"));
        QVERIFY(cmdOf(items.at(1)).contains("gamma_weight=0.3"));
        QCOMPARE(nameOf(items.at(1)), QByteArray("Equalizer (1.0:0.0:1.0:1.0)"));
    }
};

ZD_TEST_MAIN(TestFilterItem, QCoreApplication)
#include "tst_filteritem.moc"
