/*
 * Checks reading, navigating, building and saving XML through light node handles. A handle stays
 * usable after its parser is gone, and calls on an empty handle give empty or failed results. Most
 * tests parse a short text, walk it from the root and compare names, text or attributes. The last
 * one feeds extreme nesting to loading, reading and cloning.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/StringUtils.h"
#include "foundation/XmlNode.h"
#include "foundation/XmlParser.h"
#include "foundation/XmlSave.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
using plat::test::TempDir;

// The odd attribute values feed the number test; the mixed content of Caption feeds the tests of
// node types and text.
constexpr const char* kAsset =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- asset list -->\n"
    "<Assets Version=\"3\">\n"
    "  <Photo path=\"/p/a.jpg\" Faces=\"7\" Width=\"x12\" Height=\"  42px\" Neg=\"-1\"/>\n"
    "  <Caption lang=\"en\">Hello <b>big</b> <![CDATA[<world>]]> &amp; more<!-- not text --></Caption>\n"
    "</Assets>\n";

// A missing child is reported and gives an empty node, on which the caller's next calls simply
// fail.
CMBXmlNode Child(const CMBXmlNode& parent, const wchar_t* name) {
  CMBXmlNode c;
  EXPECT_TRUE(parent.FindChild(name, c)) << WideToUtf8(name);
  return c;
}

TEST(Xml, NavigationNamesAndNodeTypes) {
  CMBXmlParser parser;
  ASSERT_EQ(parser.LoadXml(kAsset), plat::S_OK);
  const CMBXmlNode root = parser.GetRoot();
  ASSERT_TRUE(root.IsValid());
  EXPECT_EQ(root.GetName(), L"Assets");
  EXPECT_EQ(root.GetNodeType(), kXmlElement);
  // White space between elements makes no nodes.
  const CMBXmlNode photo = root.GetFirstChild();
  EXPECT_EQ(photo.GetName(), L"Photo");
  const CMBXmlNode caption = photo.GetNextSibling();
  EXPECT_EQ(caption.GetName(), L"Caption");
  EXPECT_FALSE(caption.GetNextSibling().IsValid());

  const CMBXmlNode text = caption.GetFirstChild();
  EXPECT_EQ(text.GetNodeType(), kXmlText);
  EXPECT_EQ(text.GetName(), L"#text");
  const CMBXmlNode bold = text.GetNextSibling();
  EXPECT_EQ(bold.GetNodeType(), kXmlElement);
  // Starts behind <b> and steps on until the CDATA section, so the test doesn't depend on how many
  // nodes lie between.
  CMBXmlNode cdata = bold.GetNextSibling();
  while (cdata.IsValid() && cdata.GetNodeType() != kXmlCData) cdata = cdata.GetNextSibling();
  EXPECT_EQ(cdata.GetName(), L"#cdata-section");
  CMBXmlNode last = caption.GetFirstChild();
  while (last.GetNextSibling().IsValid()) last = last.GetNextSibling();
  EXPECT_EQ(last.GetNodeType(), kXmlComment);

  // Names compare exactly.
  EXPECT_TRUE(root.IsName(L"Assets"));
  EXPECT_FALSE(root.IsName(L"assets"));
  EXPECT_FALSE(root.IsName(nullptr));
  CMBXmlNode none;
  // The child is stored as "Photo". Element lookup minds the case, unlike the attribute lookup
  // tested further down.
  EXPECT_FALSE(root.FindChild(L"photo", none));
  EXPECT_FALSE(none.IsValid());
}

TEST(Xml, TextIsTheConcatenatedDescendantText) {
  CMBXmlParser parser;
  ASSERT_EQ(parser.LoadXml(kAsset), plat::S_OK);
  std::wstring text;
  ASSERT_TRUE(Child(parser.GetRoot(), L"Caption").GetText(text));
  // Comments are not text; the blank between </b> and the CDATA section is white space only and,
  // like all such runs between markup, makes no text node.
  EXPECT_EQ(text, L"Hello big<world> & more");
  ASSERT_TRUE(Child(Child(parser.GetRoot(), L"Caption"), L"b").GetText(text));
  EXPECT_EQ(text, L"big");
}

TEST(Xml, AttributeLookupIgnoresCaseAndReadsLeadingDigits) {
  CMBXmlParser parser;
  ASSERT_EQ(parser.LoadXml(kAsset), plat::S_OK);
  const CMBXmlNode photo = Child(parser.GetRoot(), L"Photo");
  std::wstring value;
  EXPECT_TRUE(photo.GetAttribute(L"PATH", value));
  EXPECT_EQ(value, L"/p/a.jpg");
  // Blanks in front are skipped and reading stops at the first character that isn't a digit: "
  // 42px" gives 42 and "x12" gives 0. "-1" wraps round to 0xFFFFFFFF.
  struct Case {
    const wchar_t* name;
    uint32_t value;
  } ints[] = {{L"faces", 7}, {L"Width", 0}, {L"HEIGHT", 42}, {L"neg", 0xFFFFFFFFu}};
  for (const auto& c : ints) {
    // A start value that no case expects, so the 0 for Width must really have been written.
    uint32_t v = 12345;
    EXPECT_TRUE(photo.GetAttributeInt(c.name, v)) << WideToUtf8(c.name);
    EXPECT_EQ(v, c.value) << WideToUtf8(c.name);
  }
  uint32_t untouched = 5;
  EXPECT_FALSE(photo.GetAttributeInt(L"missing", untouched));
  // A missing attribute leaves the output alone, so a caller can put its default there first.
  EXPECT_EQ(untouched, 5u);
  EXPECT_FALSE(photo.GetAttribute(nullptr, value));
}

TEST(Xml, EmptyNodesNeverFail) {
  const CMBXmlNode empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_FALSE(empty.GetFirstChild().IsValid());
  EXPECT_FALSE(empty.GetNextSibling().IsValid());
  EXPECT_EQ(empty.GetName(), L"");
  EXPECT_EQ(empty.GetNodeType(), -1);
  // Failed reads must not clear the caller's string.
  std::wstring s = L"kept";
  EXPECT_FALSE(empty.GetText(s));
  EXPECT_FALSE(empty.GetAttribute(L"a", s));
  EXPECT_EQ(s, L"kept");
  EXPECT_FALSE(empty.Clone(true).IsValid());
  CMBXmlNode e2;
  EXPECT_FALSE(e2.AddChild(L"x").IsValid());
  EXPECT_FALSE(e2.SetAttribute(L"a", L"b"));
  EXPECT_EQ(e2.GetNode(nullptr), plat::E_FAIL);

  CMBXmlParser parser;
  EXPECT_FALSE(parser.GetRoot().IsValid());
}

TEST(Xml, ByteOrderMarkAndBadInput) {
  CMBXmlParser plain, marked;
  ASSERT_EQ(plain.LoadXml("<r a=\"1\">t\xC3\xA9</r>"), plat::S_OK);
  ASSERT_EQ(marked.LoadXml("\xEF\xBB\xBF<r a=\"1\">t\xC3\xA9</r>"), plat::S_OK);
  std::wstring a, b;
  ASSERT_TRUE(plain.GetRoot().GetText(a));
  ASSERT_TRUE(marked.GetRoot().GetText(b));
  EXPECT_EQ(a, L"t\u00E9");
  // The byte order mark must not end up in the text or in the root's name.
  EXPECT_EQ(a, b);
  EXPECT_EQ(marked.GetRoot().GetName(), L"r");

  CMBXmlParser bad;
  EXPECT_EQ(bad.LoadXml(nullptr), plat::E_FAIL);
  EXPECT_EQ(bad.LoadXml(""), plat::E_FAIL);
  // A byte order mark with nothing behind it counts as an empty document.
  EXPECT_EQ(bad.LoadXml("\xEF\xBB\xBF"), plat::E_FAIL);
  EXPECT_EQ(bad.LoadXml("<r><unclosed></r>"), plat::E_FAIL);
  EXPECT_FALSE(bad.GetRoot().IsValid());
  // Close is final, unlike a failed load: even well-formed text is refused afterwards.
  bad.Close();
  EXPECT_EQ(bad.LoadXml("<r/>"), plat::E_FAIL);  // closed for good
}

TEST(Xml, LoadFileDetectsTheEncodingAndOutlivesTheParser) {
  TempDir tmp;
  // UTF-16LE with a byte-order mark.
  const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Menu Item=\"\u00C9dit\"/>";
  {
    std::ofstream out(tmp / "menu.xml", std::ios::binary);
    out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
    // Little-endian order: the low byte goes first, so U+00C9 is written as C9 00.
    for (char16_t c : text) out.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
  }
  std::ofstream(tmp / "broken.xml") << "<a><b></a>";
  CMBXmlNode kept;
  {
    CMBXmlParser parser;
    ASSERT_TRUE(parser.LoadFile(Utf8ToWide(std::string_view(tmp / "menu.xml")).c_str()));
    // The handle must keep its document alive through the failed loads that follow and the end of
    // the parser.
    kept = parser.GetRoot();
    EXPECT_FALSE(parser.LoadFile(Utf8ToWide(std::string_view(tmp / "broken.xml")).c_str()));
    // A failed load also drops the document loaded before it, so stale data can't be taken for the
    // new file.
    EXPECT_FALSE(parser.GetRoot().IsValid());
    EXPECT_FALSE(parser.LoadFile(Utf8ToWide(std::string_view(tmp / "missing.xml")).c_str()));
    EXPECT_FALSE(parser.LoadFile(nullptr));
  }
  std::wstring value;
  ASSERT_TRUE(kept.GetAttribute(L"item", value));
  EXPECT_EQ(value, L"\u00C9dit");
}

TEST(Xml, BuildCloneAndWrite) {
  TempDir tmp;
  CMBXmlSave save;
  ASSERT_TRUE(save.Init());
  EXPECT_FALSE(save.Init());
  CMBXmlNode root = save.AddRoot(L"Styles");
  ASSERT_TRUE(root.IsValid());
  // A document has one root element, so a second is refused.
  EXPECT_FALSE(save.AddRoot(L"Second").IsValid());
  CMBXmlNode style = root.AddChild(L"Style");
  EXPECT_TRUE(style.SetAttribute(L"name", L"Soft & \"warm\""));
  // The largest unsigned value must not be written as -1.
  EXPECT_TRUE(style.SetAttributeInt(L"level", 4294967295u));
  EXPECT_TRUE(style.SetText(L"a<b"));
  // A blank isn't allowed in an XML name. It is refused here, before it could make the saved file
  // unreadable.
  EXPECT_FALSE(root.AddChild(L"bad name").IsValid());
  EXPECT_FALSE(root.AddChild(L"").IsValid());
  EXPECT_FALSE(style.SetAttribute(L"x y", L"1"));

  // A clone belongs to no tree until appended; appending it copies it in.
  CMBXmlNode copy = style.Clone(true);
  ASSERT_TRUE(copy.IsValid());
  // Changes the copy alone; the expected text below still has the first name on the original.
  EXPECT_TRUE(copy.SetAttribute(L"name", L"Copy"));
  root.AppendNode(copy);
  // A shallow clone leaves the children behind, and the text is a child. GetText still succeeds
  // but gives an empty string.
  const CMBXmlNode shallow = style.Clone(false);
  std::wstring t;
  ASSERT_TRUE(shallow.GetText(t));
  EXPECT_EQ(t, L"");

  std::wstring xml;
  ASSERT_TRUE(save.GetXml(xml));
  EXPECT_EQ(xml,
            L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Styles><Style name=\"Soft &amp; &quot;warm&quot;\" "
            L"level=\"4294967295\">a&lt;b</Style><Style name=\"Copy\" "
            L"level=\"4294967295\">a&lt;b</Style></Styles>");

  // Saving creates the missing folders; what was written reads back.
  const std::wstring path = Utf8ToWide(std::string_view(tmp / "new/sub/styles.xml"));
  // Neither "new" nor "sub" exists under the temporary folder yet.
  ASSERT_TRUE(save.SaveFile(path.c_str()));
  CMBXmlParser parser;
  ASSERT_TRUE(parser.LoadFile(path.c_str()));
  CMBXmlNode first = parser.GetRoot().GetFirstChild();
  std::wstring name;
  ASSERT_TRUE(first.GetAttribute(L"NAME", name));
  EXPECT_EQ(name, L"Soft & \"warm\"");
  ASSERT_TRUE(first.GetNextSibling().GetAttribute(L"name", name));
  EXPECT_EQ(name, L"Copy");

  // Removing the last child of that name; CloneChild takes the first.
  CMBXmlNode proot = parser.GetRoot();
  // This lookup ignores case, so "STYLE" matches both children. The last one, "Copy", goes, and
  // the first stays for CloneChild.
  EXPECT_TRUE(proot.RemoveChild(L"STYLE"));
  EXPECT_FALSE(proot.GetFirstChild().GetNextSibling().IsValid());
  ASSERT_TRUE(proot.CloneChild(L"Style").GetAttribute(L"name", name));
  EXPECT_EQ(name, L"Soft & \"warm\"");

  save.Close();
  // After Close there is no document left to read out or save.
  EXPECT_FALSE(save.GetXml(xml));
  EXPECT_FALSE(save.SaveFile(path.c_str()));
}

TEST(Xml, MovingWithinOneDocument) {
  CMBXmlParser parser;
  ASSERT_EQ(parser.LoadXml("<r><a/><b><c/></b></r>"), plat::S_OK);
  CMBXmlNode root = parser.GetRoot();
  CMBXmlNode a = Child(root, L"a");
  CMBXmlNode b = Child(root, L"b");
  // Both nodes belong to one document, so the node is moved and not copied in: it leaves the root
  // and lands behind <c>.
  b.AppendNode(a);  // moves <a> under <b>
  EXPECT_EQ(root.GetFirstChild().GetName(), L"b");
  EXPECT_FALSE(root.GetFirstChild().GetNextSibling().IsValid());
  EXPECT_EQ(b.GetFirstChild().GetNextSibling().GetName(), L"a");
  // An element cannot be moved into its own descendant.
  CMBXmlNode c = Child(b, L"c");
  // Carrying this out would make <b> its own ancestor and cut it off from the root. The call
  // reports nothing, so the test checks that the tree is unchanged.
  c.AppendNode(b);
  EXPECT_EQ(root.GetFirstChild().GetName(), L"b");
}

}  // namespace

namespace {

TEST(Xml, DeeplyNestedInputIsReadWithoutRecursion) {
  std::string text;
  // Deep enough that one call per level would be likely to exhaust the stack. Parsing, GetText,
  // the deep clone and the release of both trees all have to cope with it.
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += "deep";
  for (int i = 0; i < depth; ++i) text += "</a>";
  MyApp::CMBXmlParser parser;
  ASSERT_EQ(parser.LoadXml(text.c_str()), plat::S_OK);
  std::wstring t;
  ASSERT_TRUE(parser.GetRoot().GetText(t));
  EXPECT_EQ(t, L"deep");
  EXPECT_TRUE(parser.GetRoot().Clone(true).IsValid());
}

}  // namespace
