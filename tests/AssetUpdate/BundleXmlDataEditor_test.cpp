/*
 * Checks the two editors that keep records as XML elements under one Root: the version list and
 * the name map. A typical test writes a file by hand or through an editor, saves or removes
 * records, then loads the file again and compares the records, sometimes the raw text as well.
 * Saving merges into what is on disk, so contents and element order carry over from one call to
 * the next within a test. Each fixture test has its own temporary folder, while the log history is
 * shared and is therefore cleared first.
 */
#include "AssetUpdate/BundleXmlDataEditor.h"
#include "AssetUpdate/BundleXmlNameEditor.h"

#include "TempFolder.h"
#include "engine/Files.h"
#include "engine/HostError.h"
#include "engine/Log.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using Bundle::BundleDataConfig;
using Bundle::BundleNameXMLData;
using Bundle::BundleXmlDataEditor;
using Bundle::BundleXmlNameEditor;

namespace {
const char* kSkeleton = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n</Root>\n";

// Builds a record whose path is derived from its name: "ok" gets "/ok_compress". `depends` is the
// "#"-separated text form of the dependency list.
BundleDataConfig Entry(std::string name, std::string md5, int64_t size = 10, std::string depends = "") {
    BundleDataConfig c;
    c.mDataName = std::move(name);
    c.RelativePath = "/" + c.mDataName + "_compress";
    c.mMD5 = std::move(md5);
    c.mFileSize = size;
    c.SetDependDataStr(depends);
    return c;
}

std::vector<std::string> Names(const std::vector<BundleDataConfig>& group) {
    std::vector<std::string> names;
    for (auto& c : group) names.push_back(c.mDataName);
    return names;
}

// An absent file gives "<missing>", so it cannot be mistaken for an empty one.
std::string Read(const std::string& path) { return engine::Files::ReadText(path).value_or("<missing>"); }

class XmlEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetHistoryCapacity(256);
        // The history outlives a test, so old messages could otherwise satisfy HistoryContains in
        // a later one.
        engine::Log::ClearHistory();
    }
    TempFolder dir;
    std::string path = dir / "VersionConfig.Cfg";
};
} // namespace

TEST(DependDataStrTest, TextViewOfTheList) {
    BundleDataConfig c;
    EXPECT_EQ(c.DependDataStr(), "");
    c.mDependDataGroup = {"a", "b"};
    EXPECT_EQ(c.DependDataStr(), "a#b#");
    struct Case { const char* text; std::vector<std::string> items; };
    // Writing puts "#" after every item, the last included. Reading drops empty pieces, so "a##b"
    // and "a#b#" both give a and b, and "###" gives an empty list.
    Case cases[] = {{"", {}}, {"a##b", {"a", "b"}}, {"#a#", {"a"}}, {"a#b#", {"a", "b"}}, {"###", {}}, {"x", {"x"}}};
    for (auto& k : cases) {
        c.SetDependDataStr(k.text);
        EXPECT_EQ(c.mDependDataGroup, k.items) << k.text;
    }
}

TEST(SwithXmlTitleTest, EscapesAndUnescapesInOrder) {
    struct Case { std::string name; std::string element; };
    // In "a[1]" the brackets become SpecialSymbol_type2 and SpecialSymbol_type3, and the 1 between
    // them is the name's own digit, which makes "type21" in the result.
    Case cases[] = {
        {"x(ProOnly)y", "xSSSProOnlyReplaceSSSSpecialSymbol_type1y"},
        {"a[1]", "aSpecialSymbol_type21SpecialSymbol_type3"},
        {"mail@home", "mailSpecialSymbol_OAhome"},
        {"plain_name.unity3d", "plain_name.unity3d"},
        {"", ""},
    };
    for (auto& k : cases) {
        EXPECT_EQ(BundleXmlDataEditor::SwithXmlTitle(k.name, true), k.element) << k.name;
        EXPECT_EQ(BundleXmlNameEditor::SwithXmlTitle(k.name, true), k.element) << k.name;
        EXPECT_EQ(BundleXmlDataEditor::SwithXmlTitle(k.name, false), k.name) << k.name;
    }
    // Unescaping the element text turns "(ProOnly)"'s "#" into a real "#": the element text is
    // never read back, the stored attribute is.
    EXPECT_EQ(BundleXmlDataEditor::SwithXmlTitle("SpecialSymbol_OAx", false), "@x");
}

TEST(SwithXmlTitleTest, RefusesNamesTheFormatCannotHold) {
    engine::Log::SetHistoryCapacity(64);
    engine::Log::ClearHistory();
    EXPECT_EQ(BundleXmlDataEditor::SwithXmlTitle("a#b", true), "");
    // "#" is refused in both directions: it is the separator in DependDataStr, where such a name
    // would be split in two.
    EXPECT_EQ(BundleXmlDataEditor::SwithXmlTitle("a#b", false), "");
    EXPECT_TRUE(engine::Log::HistoryContains("路径带特殊符号：a#b"));
    // None of these can serve as an element name: a space, slash, tab, leading digit or leading
    // dash breaks XML's naming rule, a colon marks a namespace prefix, and the byte 0xFF never
    // occurs in UTF-8. The log has to show which name was refused.
    for (const char* bad : {"has space", "1leading_digit", "dir/file", "-dash", "ns:name", "tab\tname", "bad\xFFutf8"}) {
        engine::Log::ClearHistory();
        EXPECT_EQ(BundleXmlDataEditor::SwithXmlTitle(bad, true), "") << bad;
        EXPECT_TRUE(engine::Log::HistoryContains(bad)) << bad;
    }
    // Element names may hold letters beyond ASCII, and "[x]" passes because its leading bracket is
    // escaped to text that starts with a letter.
    for (const char* good : {"_x", "Ünïcode_名字", "a-b.c_1", "[x]"})
        EXPECT_NE(BundleXmlDataEditor::SwithXmlTitle(good, true), "") << good;
}

TEST_F(XmlEditorTest, MissingFileReadsEmptyAndLeavesTheSkeleton) {
    // Loading has a side effect: the absent file is created with an empty Root instead of being
    // reported as an error.
    EXPECT_TRUE(BundleXmlDataEditor::LoadAllDataGroup(path).empty());
    EXPECT_EQ(Read(path), kSkeleton);
    EXPECT_TRUE(BundleXmlNameEditor::LoadAllDataGroup(dir / "BundlePathFile.cfg").empty());
    EXPECT_EQ(Read(dir / "BundlePathFile.cfg"), kSkeleton);

    // An existing file is left alone, whatever it holds.
    engine::Files::WriteText(path, "not xml");
    BundleXmlDataEditor::InitBaseXmlData(path);
    EXPECT_EQ(Read(path), "not xml");
}

TEST_F(XmlEditorTest, SaveAndLoadRoundTrip) {
    // Edge values for the writer: sizes of 0, the int64 maximum and a negative number, characters
    // that need escaping, a line break and a tab. A conforming XML parser turns a raw line break
    // or tab in an attribute into a space, so they have to be written as character references to
    // survive the round trip.
    std::vector<BundleDataConfig> group = {
        Entry("x(ProOnly)y", "d41d8cd98f00b204e9800998ecf8427e", 0),
        Entry("a[1]", "md5-<&\"'>", 9223372036854775807LL, "x(ProOnly)y#b#"),
        Entry("ui_main.unity3d", "名字", -5, ""),
        Entry("mail@home", "line\nbreak\ttab", 1),
    };
    group[1].RelativePath = "/Some Folder/a[1]_compress";
    BundleXmlDataEditor::SaveDataGroupToXml(group, path);
    EXPECT_EQ(BundleXmlDataEditor::LoadAllDataGroup(path), group);

    std::string text = Read(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<xSSSProOnlyReplaceSSSSpecialSymbol_type1y mDataName=\"x(ProOnly)y\" RelativePath="),
              std::string::npos) << text;
    // Within the quoted value "<", "&" and the double quote are escaped, while the apostrophe and
    // ">" stay as they are. The element name is only the escaped form; the real name is kept in
    // mDataName.
    EXPECT_NE(text.find("<aSpecialSymbol_type21SpecialSymbol_type3 mDataName=\"a[1]\" RelativePath=\"/Some Folder/a[1]_compress\" "
                        "mMD5=\"md5-&lt;&amp;&quot;'>\" mFileSize=\"9223372036854775807\" DependDataStr=\"x(ProOnly)y#b#\""),
              std::string::npos) << text;
    // No temporary files stay behind.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"VersionConfig.Cfg"});
}

TEST_F(XmlEditorTest, MergeReplacesMovesToEndAndAppends) {
    // Written by another tool: attributes in another order, an extra attribute, tabs, CRLF.
    engine::Files::WriteText(path,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Root>\r\n"
        "\t<a mFileSize=\"1\" mDataName=\"a\" Extra=\"keep\" mMD5=\"old\" RelativePath=\"/a\"/>\r\n"
        "\t<b mDataName=\"b\" RelativePath=\"/b\" mMD5=\"b1\" mFileSize=\"2\" DependDataStr=\"\"/>\r\n"
        "\t<c mDataName=\"c\" RelativePath=\"/c\" mMD5=\"c1\" mFileSize=\"3\" DependDataStr=\"\"/>\r\n"
        "</Root>\r\n");
    // The file holds a, b, c. Saving a updates it and moves it behind c, and d, being new,
    // follows: b, c, a, d.
    BundleXmlDataEditor::SaveDataGroupToXml({Entry("a", "new", 11, "c#"), Entry("d", "d1", 4)}, path);

    auto group = BundleXmlDataEditor::LoadAllDataGroup(path);
    EXPECT_EQ(Names(group), (std::vector<std::string>{"b", "c", "a", "d"}));
    EXPECT_EQ(group[2], Entry("a", "new", 11, "c#"));
    std::string text = Read(path);
    // The element is updated, not rebuilt: its attribute order and the unknown Extra stay, and
    // DependDataStr, which it lacked, is added last.
    EXPECT_NE(text.find("<a mFileSize=\"11\" mDataName=\"a\" Extra=\"keep\" mMD5=\"new\" RelativePath=\"/a_compress\" DependDataStr=\"c#\""),
              std::string::npos) << text;
}

TEST_F(XmlEditorTest, DuplicatesFollowTheFirstMatchRule) {
    engine::Files::WriteText(path,
        "<Root><a mDataName=\"a\" mFileSize=\"1\" mMD5=\"first\"/><b mDataName=\"b\" mFileSize=\"2\"/>"
        "<a mDataName=\"a\" mFileSize=\"3\" mMD5=\"second\"/></Root>");
    // Loading does not merge duplicates: both a records come back, in file order.
    auto loaded = BundleXmlDataEditor::LoadAllDataGroup(path);
    ASSERT_EQ(Names(loaded), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(loaded[2].mMD5, "second");

    // The first "a" takes v1 and goes to the end; then the other "a" is first, takes v2 and follows.
    BundleXmlDataEditor::SaveDataGroupToXml({Entry("a", "v1", 5), Entry("a", "v2", 6)}, path);
    auto group = BundleXmlDataEditor::LoadAllDataGroup(path);
    ASSERT_EQ(Names(group), (std::vector<std::string>{"b", "a", "a"}));
    EXPECT_EQ(group[1].mMD5, "v1");
    EXPECT_EQ(group[2].mMD5, "v2");

    // One name removes one element, the first match, so v1 goes and v2 stays.
    BundleXmlDataEditor::RemoveDataGroupFromXml({"a"}, path);
    group = BundleXmlDataEditor::LoadAllDataGroup(path);
    ASSERT_EQ(Names(group), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(group[1].mMD5, "v2");
    // By the second "a" no such element is left, and the name is passed over without an error.
    BundleXmlDataEditor::RemoveDataGroupFromXml({"a", "b", "a"}, path);
    EXPECT_TRUE(BundleXmlDataEditor::LoadAllDataGroup(path).empty());
}

TEST_F(XmlEditorTest, UnstorableNamesAreSkippedAndLogged) {
    // The three refused entries stand between two good ones, which shows that a bad entry is
    // skipped and the loop still goes on to the last.
    std::vector<BundleDataConfig> group = {Entry("ok", "1"), Entry("with#hash", "2"), Entry("with space", "3"),
                                           Entry("9lives", "4"), Entry("ok2", "5")};
    std::vector<std::pair<std::string, float>> progress;
    BundleXmlDataEditor::SaveDataGroupToXml(group, path, [&](const std::string& tips, float p) {
        progress.emplace_back(tips, p);
    });
    EXPECT_EQ(Names(BundleXmlDataEditor::LoadAllDataGroup(path)), (std::vector<std::string>{"ok", "ok2"}));
    EXPECT_TRUE(engine::Log::HistoryContains("路径带特殊符号：with#hash"));
    EXPECT_TRUE(engine::Log::HistoryContains("with space"));
    EXPECT_TRUE(engine::Log::HistoryContains("9lives"));
    // Every entry reports progress, skipped ones included: i / n from 0.
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress[0], (std::pair<std::string, float>{"正在保存配置:ok", 0.0f}));
    EXPECT_EQ(progress[4].first, "正在保存配置:ok2");
    EXPECT_FLOAT_EQ(progress[4].second, 0.8f);
}

TEST_F(XmlEditorTest, RemoveOfAbsentNameStillRewritesTheFile) {
    // The byte-order mark at the start lets a rewrite be told from the untouched file, although no
    // element is removed.
    std::string original =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n        <a mDataName=\"a\" mFileSize=\"1\"/>\n</Root>";
    engine::Files::WriteText(path, original);
    BundleXmlDataEditor::RemoveDataGroupFromXml({"missing", "with#hash"}, path);
    std::string text = Read(path);
    EXPECT_NE(text, original);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u); // rewritten without the byte-order mark
    EXPECT_EQ(Names(BundleXmlDataEditor::LoadAllDataGroup(path)), std::vector<std::string>{"a"});
}

TEST_F(XmlEditorTest, ReadersAcceptByteOrderMarksAndAnyLayout) {
    // Spaces around a size and a plus sign are accepted: " 7 " reads as 7 and "+8" as 8. n2 has no
    // RelativePath, which reads as an empty string.
    std::string body = "<Root><n1 mDataName=\"n1\" mFileSize=\" 7 \" mMD5=\"m\" RelativePath=\"/n1\" DependDataStr=\"a#\"/>"
                       "\n\n      <n2 DependDataStr=\"\" mFileSize=\"+8\" mDataName=\"n2\"></n2></Root>";
    // UTF-16 little-endian made by hand: the mark FF FE, then each character followed by a zero
    // byte. This is enough because the text is pure ASCII.
    std::string utf16;
    utf16 += "\xFF\xFE";
    for (char c : "<?xml version=\"1.0\" encoding=\"utf-16\"?>" + body) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::string files[] = {
        body,
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body,
        utf16,
    };
    for (const auto& f : files) {
        engine::Files::WriteText(path, f);
        auto group = BundleXmlDataEditor::LoadAllDataGroup(path);
        ASSERT_EQ(Names(group), (std::vector<std::string>{"n1", "n2"}));
        EXPECT_EQ(group[0].mFileSize, 7);
        EXPECT_EQ(group[0].mDependDataGroup, std::vector<std::string>{"a"});
        EXPECT_EQ(group[1].mFileSize, 8);
        EXPECT_EQ(group[1].RelativePath, "");
    }
    // Saving over the UTF-16 file writes UTF-8 with a UTF-8 declaration.
    BundleXmlDataEditor::SaveDataGroupToXml({Entry("n3", "x")}, path);
    EXPECT_EQ(Read(path).rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
    EXPECT_EQ(Names(BundleXmlDataEditor::LoadAllDataGroup(path)), (std::vector<std::string>{"n1", "n2", "n3"}));
}

TEST_F(XmlEditorTest, BadFilesAreErrorsAndStayAsTheyWere) {
    // In turn: no document at all, an unclosed element, a wrong root name, and a comment or loose
    // text beside the elements. The last three are well-formed XML but are refused all the same.
    const std::string bad[] = {
        "",
        "<Root><a mDataName=\"a\" mFileSize=\"1\"></Root>",
        "<Other/>",
        "<Root><!-- note --><a mDataName=\"a\" mFileSize=\"1\"/></Root>",
        "<Root>text<a mDataName=\"a\" mFileSize=\"1\"/></Root>",
    };
    for (const auto& content : bad) {
        engine::Files::WriteText(path, content);
        EXPECT_THROW(BundleXmlDataEditor::LoadAllDataGroup(path), engine::HostError) << content;
        EXPECT_THROW(BundleXmlDataEditor::SaveDataGroupToXml({Entry("b", "1")}, path), engine::HostError) << content;
        EXPECT_THROW(BundleXmlDataEditor::RemoveDataGroupFromXml({"a"}, path), engine::HostError) << content;
        EXPECT_THROW(BundleXmlNameEditor::LoadAllDataGroup(path), engine::HostError) << content;
        // A save or remove that throws must leave the bytes on disk untouched.
        EXPECT_EQ(Read(path), content);
    }
    // The attribute must hold one decimal number that fits in int64: an empty text, trailing
    // letters, a fraction, a hex prefix, twenty digits and a space after the sign all fail.
    for (const char* size : {"", "12a", "1.5", "0x10", "99999999999999999999", "- 1"}) {
        engine::Files::WriteText(path, std::string("<Root><a mDataName=\"a\" mFileSize=\"") + size + "\"/></Root>");
        EXPECT_THROW(BundleXmlDataEditor::LoadAllDataGroup(path), engine::HostError) << size;
    }
    // Unlike an absent RelativePath, an absent mFileSize is an error.
    engine::Files::WriteText(path, "<Root><a mDataName=\"a\"/></Root>");
    EXPECT_THROW(BundleXmlDataEditor::LoadAllDataGroup(path), engine::HostError);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"VersionConfig.Cfg"});
}

TEST_F(XmlEditorTest, NameMapRoundTripAndLaterEntriesWin) {
    std::string map = dir / "BundlePathFile.cfg";
    // The first and third entries share a key, so saving them in order leaves one element with the
    // third's values.
    std::vector<BundleNameXMLData> entries = {
        {"assets_ui_panel_login.prefab", "ui_login", "Panel_Login"},
        {"assets_x@y[2]", "misc", "X"},
        {"assets_ui_panel_login.prefab", "ui_login_v2", "Panel_Login2"},
    };
    BundleXmlNameEditor::SaveDataGroupToXml(entries, map);
    auto loaded = BundleXmlNameEditor::LoadAllDataGroup(map);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.at("assets_ui_panel_login.prefab"), entries[2]);
    EXPECT_EQ(loaded.at("assets_x@y[2]"), entries[1]);
    EXPECT_NE(Read(map).find("<assets_ui_panel_login.prefab mResName=\"assets_ui_panel_login.prefab\" "
                             "BundleName=\"ui_login_v2\" NewFileName=\"Panel_Login2\""),
              std::string::npos);

    // Two elements with one key written by another tool: the later one wins.
    engine::Files::WriteText(map, "<Root><k mResName=\"k\" BundleName=\"first\"/><k mResName=\"k\" BundleName=\"second\"/></Root>");
    EXPECT_EQ(BundleXmlNameEditor::LoadAllDataGroup(map).at("k").BundleName, "second");
    // Removal takes the first of the two elements, so "second" is still found afterwards.
    BundleXmlNameEditor::RemoveDataGroupFromXml({"k"}, map);
    EXPECT_EQ(BundleXmlNameEditor::LoadAllDataGroup(map).at("k").BundleName, "second");
}

TEST_F(XmlEditorTest, IndexedMergeMatchesTheFirstMatchRuleUnderRandomEdits) {
    // A plain model of the rules: find the first element of the name, update or create it, move
    // it to the end; removal takes the first of the name. Few names, so duplicates abound.
    std::mt19937 rng(42);
    const std::vector<std::string> pool = {"a", "b", "c", "d", "e", "f"};
    std::vector<BundleDataConfig> model;
    std::string xml = "<Root>";
    // Thirty elements over six names, so duplicates are certain from the start. The XML written
    // here has no DependDataStr, which reads back as the empty list the model holds.
    for (int i = 0; i < 30; ++i) {
        BundleDataConfig c = Entry(pool[rng() % pool.size()], "init" + std::to_string(i), i);
        xml += "<" + c.mDataName + " mDataName=\"" + c.mDataName + "\" RelativePath=\"" + c.RelativePath +
               "\" mMD5=\"" + c.mMD5 + "\" mFileSize=\"" + std::to_string(c.mFileSize) + "\"/>";
        model.push_back(c);
    }
    engine::Files::WriteText(path, xml + "</Root>");
    auto firstOf = [&](const std::string& name) {
        return std::find_if(model.begin(), model.end(), [&](auto& c) { return c.mDataName == name; });
    };
    for (int round = 0; round < 40; ++round) {
        if (rng() % 3 == 0) {
            std::vector<std::string> names;
            // k starts at 0 to 3 and the loop runs down to 0, so one to four names are drawn,
            // possibly with repeats.
            for (int k = int(rng() % 4); k >= 0; --k) names.push_back(pool[rng() % pool.size()]);
            for (auto& n : names)
                if (auto it = firstOf(n); it != model.end()) model.erase(it);
            BundleXmlDataEditor::RemoveDataGroupFromXml(names, path);
        } else {
            std::vector<BundleDataConfig> group;
            for (int k = int(rng() % 6); k >= 0; --k)
                group.push_back(Entry(pool[rng() % pool.size()], "r" + std::to_string(round) + "_" + std::to_string(k), k));
            // Erasing and appending models the editor's update and move to the end. The two agree
            // because Entry sets every field that is compared, so nothing of the old record
            // remains visible.
            for (auto& c : group) {
                auto it = firstOf(c.mDataName);
                if (it != model.end()) model.erase(it);
                model.push_back(c);
            }
            BundleXmlDataEditor::SaveDataGroupToXml(group, path);
        }
        // Compares the whole list, order and duplicates included. The file carries over into the
        // next round, so the test stops at the first difference.
        ASSERT_EQ(BundleXmlDataEditor::LoadAllDataGroup(path), model) << "round " << round;
    }
}
