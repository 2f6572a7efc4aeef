/*
 * Checks an XML reader meant to accept what the plugin and JUCE's writer produce and to turn away
 * hostile or malformed input, by returning null rather than failing later. Text goes through
 * parseText, which hands parseXml the UTF-8 bytes together with a Limits value, which holds a byte
 * ceiling and a depth ceiling. isSafeXmlText is checked as a text screen on its own. readXmlFile
 * is checked on what is on disk: file kind and size. parseBinaryXml is checked on JUCE's binary
 * state chunks. Each file test writes into its own TemporaryFolder, so nothing carries over
 * between tests.
 */
#include "PresetTestSupport.h"

#include <core/SafeXmlReader.h>

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
using namespace Lumbrex::xml;

// The byte count comes from getNumBytesAsUTF8, not the character count, so any non-ASCII text is
// measured the way the reader's byte limit sees it.
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, Limits limits = presetFileLimits)
{
    return parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

// Builds depth nested elements. For example, 3 gives "<a><a><a></a></a></a>", which is 7 bytes per
// level.
juce::String nested (int depth)
{
    juce::String text;

    for (int i = 0; i < depth; ++i)
        text << "<a>";

    for (int i = 0; i < depth; ++i)
        text << "</a>";

    return text;
}
} // namespace

TEST (SafeXmlReader, ReadsWhatThePluginWrites)
{
    // The embedded default preset is the reference for what the plugin itself writes: one root and
    // 12 PARAM children.
    auto xml = parseText (vyn::test::embeddedText ("Default_qel"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VYNParamsV3_RESET");
    EXPECT_EQ (xml->getNumChildElements(), 12);

    // The same through JUCE's own writer, with its declaration, CR LF line ends and wrapping.
    juce::XmlElement written ("VYNParamsV3_RESET");
    auto* child = written.createNewChildElement ("PARAM");
    child->setAttribute ("id", "inputGain");
    // A tiny negative value makes JUCE's writer produce an exponent form, which the reader must
    // take as ordinary attribute text.
    child->setAttribute ("value", -5.364418029785156e-7);
    child->setAttribute ("note", juce::String::fromUTF8 ("a \"quoted\" <text> & 'more' \xc3\xa9"));
    xml = parseText (written.toString());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("note"),
               juce::String::fromUTF8 ("a \"quoted\" <text> & 'more' \xc3\xa9"));

    // Whatever JUCE's writer makes of unusual characters (it writes them as references), the
    // reader takes back: a state chunk must never become unreadable through a name.
    juce::String unusual;
    // Control characters, two noncharacters and one character beyond the basic plane, all of which
    // JUCE's writer escapes as numeric references.
    for (auto c : { 1, 9, 10, 13, 0x7f, 0xe9, 0xfffe, 0xffff, 0x1f3b8 })
        unusual += (juce::juce_wchar) c;

    // In text, the parser itself turns a CR into a line feed; that is JUCE's, not the reader's.
    const auto unusualText = unusual.removeCharacters ("\r") + "]]>";
    child->setAttribute ("note", unusual);
    written.addTextElement (unusualText);

    // Both the default layout and the single-line layout are parsed, so line breaks and
    // indentation in the writer's output cannot hide a difference.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        xml = parseText (written.toString (format));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("note"), unusual);
        // The trailing "]]>" checks that this sequence in element text is written and read back
        // without being taken as a CDATA end.
        EXPECT_EQ (xml->getChildElement (1)->getText(), unusualText);
    }
}

TEST (SafeXmlReader, StructureTable)
{
    const struct
    {
        const char* name;
        const char* text;
        bool accepted;
    } cases[] = {
        { "plain", "<r><PARAM id=\"a\" value='1'/></r>", true },
        { "byte-order mark", "\xEF\xBB\xBF<r/>", true },
        { "comments and instructions", "<?xml version=\"1.0\"?><?pi x?><!-- c --><r><!-- <a> -->x<!-- --></r>", true },
        { "instruction inside the root, then text", "<r><?p?>x</r>", false },
        { "CDATA inside an element", "<r><![CDATA[<a><a><a>]]></r>", true },
        { "predefined entities and references", "<r a=\"&amp;&LT;&#65;&#x42;\">&quot;&apos;&gt;</r>", true },
        { "spaces around attribute parts", "<r  a = \"1\"\n\tb='2' ></r >", true },
        { "DOCTYPE", "<!DOCTYPE r><r/>", false },
        { "DOCTYPE in lower case", "<!doctype r><r/>", false },
        { "internal entity declaration", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", false },
        { "declaration inside the root", "<r><!ENTITY e \"x\"></r>", false },
        { "undeclared entity", "<r>&e;</r>", false },
        { "entity swallowing markup", "<r><a b=\"&x\"></a>;\"></a></r>", false },
        { "reference to a control character, as JUCE writes it", "<r a=\"&#1;&#9;\"/>", true },
        { "reference to NUL", "<r>&#0;</r>", false },
        { "reference to a surrogate", "<r>&#xD800;</r>", false },
        { "reference beyond Unicode", "<r>&#x110000;</r>", false },
        { "reference without digits", "<r a=\"&#x;\"/>", false },
        { "reference swallowing the quote", "<r a=\"&#x\"/>", false },
        { "unquoted attribute", "<r a=1/>", false },
        { "attribute without value", "<r a/>", false },
        { "stray quote in a tag", "<r><a \"x<b>\"></a></r>", false },
        { "'<' in an attribute value", "<r a=\"<b>\"/>", false },
        { "space after '<'", "< r/>", false },
        { "non-ASCII tag name", "<r\xc3\xa9/>", false },
        { "unclosed element", "<r><a>", false },
        { "close without open", "</r>", false },
        { "unterminated comment", "<r><!-- </r>", false },
        { "CDATA before the root", "<![CDATA[x]]><r/>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = juce::String::fromUTF8 (c.text);
        // The screen is called with 16 as its second argument for every case.
        EXPECT_EQ (isSafeXmlText (text, 16), c.accepted);

        // Only rejected cases are also run through parseText. For accepted cases this table checks
        // the screen alone.
        if (! c.accepted)
        {
            EXPECT_EQ (parseText (text), nullptr);
        }
    }
}

TEST (SafeXmlReader, DepthIsLimited)
{
    // The boundary is exact: maxDepth levels parse and one level more does not.
    EXPECT_NE (parseText (nested (presetFileLimits.maxDepth)), nullptr);
    EXPECT_EQ (parseText (nested (presetFileLimits.maxDepth + 1)), nullptr);

    // Deep enough to overflow the parser's stack, small enough to pass the size limit.
    const auto deep = nested (7000);
    ASSERT_LT ((size_t) deep.getNumBytesAsUTF8(), presetFileLimits.maxBytes);
    EXPECT_EQ (parseText (deep), nullptr);

    // Never closed: the parser would recurse all the way down before finding out.
    juce::String unclosed;
    for (int i = 0; i < 15000; ++i)
        unclosed << "<a>";
    // 15 000 opening tags are 45 000 bytes. The limits here are 1 MiB and 64 levels, so only the
    // depth rule can reject this input.
    EXPECT_EQ (parseText (unclosed, { 1 << 20, 64 }), nullptr);
}

TEST (SafeXmlReader, RefusesHostileFiles)
{
    vyn::test::TemporaryFolder folder;
    const auto secret = folder["secret.txt"];
    // The secret file looks like a valid PARAM element, so following the external DTD would
    // visibly pull foreign content into the result.
    ASSERT_TRUE (secret.replaceWithText ("<PARAM id=\"inputGain\" value=\"24\"/>"));

    juce::String bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY a \"lol\">\n";
    // Entity a is "lol", and each of b to j refers ten times to the one before it. Expanding j
    // would therefore yield 10^9 copies of "lol", about 3 GB of text from a file of under 1 KiB.
    for (int i = 1; i < 10; ++i)
        bomb << "<!ENTITY " << juce::String::charToString ((juce::juce_wchar) ('a' + i)) << " \""
             << juce::String::repeatedString ("&" + juce::String::charToString ((juce::juce_wchar) ('a' + i - 1)) + ";", 10)
             << "\">\n";
    bomb << "]>\n<r>&j;</r>\n";

    juce::String deep;
    for (int i = 0; i < 15000; ++i)
        deep << "<a>";

    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        { "external DTD naming another file",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"" + secret.getFullPathName() + "\">\n<r>&x;</r>" },
        { "nested entity bomb", bomb },
        { "15 000 levels deep", deep },
        { "over 64 KiB", "<r>" + juce::String::repeatedString (" ", 64 * 1024) + "</r>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case overwrites the same file. Each read therefore sees only that case's text.
        const auto file = folder["hostile.qel"];
        ASSERT_TRUE (file.replaceWithText (c.text));

        EXPECT_EQ (readXmlFile (file, presetFileLimits), nullptr);
    }
}

TEST (SafeXmlReader, ReadsOnlyRegularFilesWithinTheLimit)
{
    vyn::test::TemporaryFolder folder;
    const auto good = folder["good.qel"];
    ASSERT_TRUE (good.replaceWithText ("<r/>"));
    EXPECT_NE (readXmlFile (good, presetFileLimits), nullptr);

    // A folder, a missing file and a default-constructed File all yield null rather than an error.
    EXPECT_EQ (readXmlFile (folder.get(), presetFileLimits), nullptr) << "a folder";
    EXPECT_EQ (readXmlFile (folder["missing.qel"], presetFileLimits), nullptr);
    EXPECT_EQ (readXmlFile (juce::File(), presetFileLimits), nullptr);

    const auto exact = folder["exact.qel"];
    // "<r/>" is 4 bytes, so 4 bytes fewer of spaces makes the file exactly maxBytes long. The
    // appended space then puts it one byte over.
    const auto body = juce::String::repeatedString (" ", (int) presetFileLimits.maxBytes - 4);
    ASSERT_TRUE (exact.replaceWithText ("<r/>" + body));
    EXPECT_NE (readXmlFile (exact, presetFileLimits), nullptr) << "exactly 64 KiB";
    ASSERT_TRUE (exact.appendText (" "));
    EXPECT_EQ (readXmlFile (exact, presetFileLimits), nullptr) << "one byte more";

   #if ! JUCE_WINDOWS
    // A pipe with no writer would block a reader for ever.
    const auto pipe = folder["pipe.qel"];
    // mkfifo creates a named pipe that only its owner can read or write. The reader has to refuse
    // it by its kind, not wait on it.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (readXmlFile (pipe, presetFileLimits), nullptr);
   #endif
}

TEST (SafeXmlReader, RefusesMalformedEncoding)
{
    const struct
    {
        const char* name;
        std::string bytes;
        bool accepted;
    } cases[] = {
        { "two-byte character", "<r a=\"\xc3\xa9\"/>", true },
        { "four-byte character", "<r>\xf0\x9f\x8e\xb8</r>", true },
        { "truncated sequence at the end", "<r/>\xf0\x9f", false },
        { "stray continuation byte", "<r a=\"\x80\"/>", false },
        { "overlong slash", "<r a=\"\xc0\xaf\"/>", false },
        { "surrogate", "<r a=\"\xed\xa0\x80\"/>", false },
        { "beyond U+10FFFF", "<r a=\"\xf4\x90\x80\x80\"/>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The UTF-8 check and the full parse must agree on every case. A byte sequence is never
        // refused by one and passed by the other.
        EXPECT_EQ (isValidUtf8 (c.bytes.data(), c.bytes.size()), c.accepted);
        EXPECT_EQ (parseXml (c.bytes.data(), c.bytes.size(), presetFileLimits) != nullptr, c.accepted);
    }

    // A NUL ends the text, as it does for JUCE's readers: what follows is never parsed.
    const std::string withNul ("<r/>\0<!DOCTYPE x>", 17);
    EXPECT_NE (parseXml (withNul.data(), withNul.size(), presetFileLimits), nullptr);
    EXPECT_EQ (parseXml ("", 0, presetFileLimits), nullptr);
    // A null pointer with a non-zero size is refused rather than read.
    EXPECT_EQ (parseXml (nullptr, 4, presetFileLimits), nullptr);
}

TEST (SafeXmlReader, ReadsBinaryXmlLikeJuce)
{
    juce::XmlElement element ("VYNParamsV3_RESET");
    element.createNewChildElement ("PARAM")->setAttribute ("id", "tubeMix");

    juce::MemoryBlock block;
    // copyXmlToBinary writes a header before the text: a magic word first, then a 32-bit length.
    // The corruptions below target those two fields.
    juce::AudioProcessor::copyXmlToBinary (element, block);

    const Limits limits { 1 << 20, 8 };
    auto xml = parseBinaryXml (block.getData(), block.getSize(), limits);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->isEquivalentTo (&element, false));

    auto corrupted = block;
    static_cast<char*> (corrupted.getData())[0] ^= 1;
    EXPECT_EQ (parseBinaryXml (corrupted.getData(), corrupted.getSize(), limits), nullptr) << "magic";

    auto negative = block;
    // The length is stored little-endian, so setting only the top bit makes it read as negative
    // when taken as a signed 32-bit value.
    static_cast<juce::uint32*> (negative.getData())[1] = juce::ByteOrder::swapIfBigEndian (0x80000000u);
    EXPECT_EQ (parseBinaryXml (negative.getData(), negative.getSize(), limits), nullptr) << "length";

    auto oversized = block;
    static_cast<juce::uint32*> (oversized.getData())[1] = juce::ByteOrder::swapIfBigEndian (0x7fffffffu);
    EXPECT_NE (parseBinaryXml (oversized.getData(), oversized.getSize(), limits), nullptr)
        << "a length beyond the block reads what is there, as JUCE does";

    // Eight bytes hold only the header, with no text after it.
    EXPECT_EQ (parseBinaryXml (block.getData(), 8, limits), nullptr);
    // The first Limits field is the byte ceiling. Sixteen bytes are too few for this chunk, so the
    // reader refuses it even though the chunk is well formed.
    EXPECT_EQ (parseBinaryXml (block.getData(), block.getSize(), { 16, 8 }), nullptr) << "size limit";
}
