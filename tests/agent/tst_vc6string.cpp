// The agent's own string: construction, search, case, cutting, replacing and
// formatting, with the soft argument checks it has always had.
#include "vc6string.h"

#include <QtTest>

class TstVc6String : public QObject
{
    Q_OBJECT

private slots:
    void construction()
    {
        // A default string and one built from nullptr both give the empty text through GetPtr.
        QCOMPARE(CString().GetPtr(), "");
        QVERIFY(CString().IsEmpty());
        QCOMPARE(CString(nullptr).GetPtr(), "");
        CString a("abc");
        // The copy keeps its own text: changing a afterwards leaves b as "abc".
        CString b(a);
        a.SetAt(0, 'x');
        QCOMPARE(b.GetPtr(), "abc");
        // Assigning itself, reached through another name as in real code.
        const CString& same = b;
        b = same;
        QCOMPARE(b.GetPtr(), "abc");
        // Assigning a piece of its own text.
        b = b.GetPtr() + 1;
        QCOMPARE(b.GetPtr(), "bc");
        // Appending itself doubles the text, reading from the same string it grows: "bc" becomes
        // "bcbc".
        b += b;
        QCOMPARE(b.GetPtr(), "bcbc");
        QCOMPARE((CString("ab") + CString("cd")).GetPtr(), "abcd");
        b.Empty();
        QCOMPARE(b.GetLength(), 0);
    }

    void find_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<char>("c");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("reverse");
        // found is Find's index from start, reverse is ReverseFind's index of the last match, -1
        // for none: in "/a/b" the slashes sit at 0 and 2.
        QTest::newRow("slash in /a/b") << QByteArray("/a/b") << '/' << 0 << 0 << 2;
        QTest::newRow("slash in /ab") << QByteArray("/ab") << '/' << 0 << 0 << 0;
        QTest::newRow("after start") << QByteArray("/a/b") << '/' << 1 << 2 << 2;
        // A start at the length finds nothing forward, while ReverseFind, which takes no start,
        // still sees 'c' at 2.
        QTest::newRow("start at the end") << QByteArray("abc") << 'c' << 3 << -1 << 2;
        QTest::newRow("none") << QByteArray("abc") << 'x' << 0 << -1 << -1;
        QTest::newRow("empty text") << QByteArray("") << 'x' << 0 << -1 << -1;
    }
    void find()
    {
        QFETCH(QByteArray, text);
        QFETCH(char, c);
        QFETCH(int, start);
        QFETCH(int, found);
        QFETCH(int, reverse);
        const CString s(text.constData());
        QCOMPARE(s.Find(c, start), found);
        QCOMPARE(s.ReverseFind(c), reverse);
    }

    void findText()
    {
        const CString s("name=path=x");
        QCOMPARE(s.Find("path="), 5);
        QCOMPARE(s.Find("log="), -1);
        // An empty needle matches at the start, index 0.
        QCOMPARE(s.Find(""), 0);
    }

    void cutting_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QByteArray>("expected");
        const CString s("abcd");
        // The results are taken here in the data function and the slot only compares them: counts
        // of zero or below give empty text, counts past the end give the whole text.
        QTest::newRow("Left(0)") << QByteArray(s.Left(0).GetPtr()) << QByteArray("");
        QTest::newRow("Right(0)") << QByteArray(s.Right(0).GetPtr()) << QByteArray("");
        QTest::newRow("Left(-1)") << QByteArray(s.Left(-1).GetPtr()) << QByteArray("");
        QTest::newRow("Right(-1)") << QByteArray(s.Right(-1).GetPtr()) << QByteArray("");
        QTest::newRow("Left(9)") << QByteArray(s.Left(9).GetPtr()) << QByteArray("abcd");
        QTest::newRow("Right(4)") << QByteArray(s.Right(4).GetPtr()) << QByteArray("abcd");
        QTest::newRow("Right(2)") << QByteArray(s.Right(2).GetPtr()) << QByteArray("cd");
        QTest::newRow("Mid(2)") << QByteArray(s.Mid(2).GetPtr()) << QByteArray("cd");
        // A negative start is taken as 0: Mid(-3,2) gives the first two characters "ab", not two
        // counted from the end.
        QTest::newRow("Mid(-3,2)") << QByteArray(s.Mid(-3, 2).GetPtr()) << QByteArray("ab");
        QTest::newRow("Mid(1,-2)") << QByteArray(s.Mid(1, -2).GetPtr()) << QByteArray("");
        // A count past the end stops at the end, so from 3 only "d" remains; a start past the end
        // gives empty text.
        QTest::newRow("Mid(3,9)") << QByteArray(s.Mid(3, 9).GetPtr()) << QByteArray("d");
        QTest::newRow("Mid(9)") << QByteArray(s.Mid(9).GetPtr()) << QByteArray("");
    }
    void cutting()
    {
        QFETCH(QByteArray, result);
        QFETCH(QByteArray, expected);
        QCOMPARE(result, expected);
    }

    void caseAndComparison()
    {
        QCOMPARE(CString("ABC").CompareNoCase("abc"), 0);
        // A difference in length alone gives the same 255 in both orders, so the result does not
        // tell which text is longer.
        QCOMPARE(CString("abc").CompareNoCase("abcd"), 255);
        QCOMPARE(CString("abcd").CompareNoCase("abc"), 255);
        // operator== against a plain text compares without case, as the same word in capitals
        // shows.
        QVERIFY(CString("Plugwarden") == "PLUGWARDEN");
        QVERIFY(CString("a") != CString("b"));
        // Only ASCII letters fold.
        QCOMPARE(CString("\xc3\x84").CompareNoCase("\xc3\xa4"), 255);
        // MakeUpper and MakeLower change ASCII letters only; the two non-ASCII bytes at the end
        // stay as they were.
        CString s("MiXed-1\xc3\x84");
        s.MakeUpper();
        QCOMPARE(s.GetPtr(), "MIXED-1\xc3\x84");
        s.MakeLower();
        QCOMPARE(s.GetPtr(), "mixed-1\xc3\x84");
    }

    void characters()
    {
        CString s("abc");
        QCOMPARE(s.GetAt(1), 'b');
        // Indexes out of range on either side give char(0xFF) instead of a byte from outside the
        // text.
        QCOMPARE(s.GetAt(3), char(0xFF));
        QCOMPARE(s.GetAt(-1), char(0xFF));
        // SetAt returns the length, 3, whether or not it wrote; index 5 is out of range and the
        // text stays "abc".
        QCOMPARE(s.SetAt(5, 'x'), 3);
        QCOMPARE(s.GetPtr(), "abc");
        QCOMPARE(s.SetAt(2, 'x'), 3);
        QCOMPARE(s.GetPtr(), "abx");
    }

    void replacing()
    {
        CString s("a.b.c");
        // Replacing a character by itself counts as no replacement.
        QCOMPARE(s.Replace('.', '.'), 0);
        QCOMPARE(s.Replace('.', '/'), 2);
        QCOMPARE(s.GetPtr(), "a/b/c");
        CString t("aaaa");
        // Left to right without overlaps.
        QCOMPARE(t.Replace("aa", "b"), 2);
        QCOMPARE(t.GetPtr(), "bb");
        CString u("x--y--");
        // The text form of Replace returns the new length, not a count: "x--y--" of 6 becomes
        // "x+++y+++" of 8.
        QCOMPARE(u.Replace("--", "+++"), 8);
        QCOMPARE(u.GetPtr(), "x+++y+++");
    }

    void trimming()
    {
        CString s("//a/b//");
        // TrimLeft drops only the leading slashes; inner and trailing ones stay.
        s.TrimLeft('/');
        QCOMPARE(s.GetPtr(), "a/b//");
        s.TrimRight('/');
        QCOMPARE(s.GetPtr(), "a/b");
        CString only("////");
        only.TrimRight('/');
        // A text made only of the trimmed character empties from either side.
        QVERIFY(only.IsEmpty());
        CString left("////");
        left.TrimLeft('/');
        QVERIFY(left.IsEmpty());
    }

    void format()
    {
        CString s;
        s.Format("usb:0x%04x:0x%04x:%s", 0x1234, 0x5678, "path_0000");
        QCOMPARE(s.GetPtr(), "usb:0x1234:0x5678:path_0000");
        // A result past the 4096-byte buffer is cut, never overrun.
        const QByteArray big(6000, 'x');
        s.Format("%s", big.constData());
        // 6000 characters are cut to 4095: the 4096-byte buffer also holds the terminating NUL.
        QCOMPARE(s.GetLength(), 4095);
    }

    void failedChecksChangeNothing()
    {
        CString s("abc");
        // An empty search text is refused; Replace then returns the unchanged length 3.
        QCOMPARE(s.Replace("", "x"), 3);
        QCOMPARE(s.Find(static_cast<const char*>(nullptr)), -1);
        // Appending a null pointer leaves the text as it was.
        s += static_cast<const char*>(nullptr);
        QCOMPARE(s.GetPtr(), "abc");
    }
};

QTEST_APPLESS_MAIN(TstVc6String)
#include "tst_vc6string.moc"
