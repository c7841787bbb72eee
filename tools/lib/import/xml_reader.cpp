/*
 * Parses an XML document held in memory into a tree of elements and offers lookups over that tree.
 * parseXml() drives one Reader, whose methods share a cursor and an error slot. Each step moves
 * the cursor forward and returns false on failure, which every caller passes straight up, so the
 * first problem ends the parse. readElement() calls itself for nested elements and builds the tree
 * top down. The lookup functions only read the finished tree and return pointers into it, so the
 * root must outlive them.
 */
#include "import/xml_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quor::import {

namespace {

struct Reader {
  const std::string& text;
  // Byte offset of the next unread character. It never passes text.size(), which starts() relies
  // on, because compare() throws for a larger position.
  std::size_t at = 0;
  std::string error;

  bool fail(const std::string& why) {
    if (error.empty()) {
      int line = 1;
      for (std::size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
      error = "XML line " + std::to_string(line) + ": " + why;
    }
    return false;
  }
  bool starts(const char* s) const { return text.compare(at, std::strlen(s), s) == 0; }
  bool done() const { return at >= text.size(); }
  void skipBlanks() {
    while (!done() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  }
  static bool nameChar(char c) {
    // Bytes from 0x80 up let multi-byte UTF-8 names through undecoded. The cast matters where char
    // is signed, as those bytes would compare as negative.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
  }
  bool readName(std::string& name) {
    const std::size_t start = at;
    while (!done() && nameChar(text[at])) ++at;
    if (at == start) return fail("a name was expected");
    name = text.substr(start, at - start);
    return true;
  }
  // Skips to just after `end`; false when the document ends first.
  bool skipPast(const char* end, const char* what) {
    const std::size_t found = text.find(end, at);
    if (found == std::string::npos) return fail(std::string("unterminated ") + what);
    at = found + std::strlen(end);
    return true;
  }
  // Expects a code point already checked by readReference(). For example, 0x20AC takes the
  // three-byte branch and gives E2 82 AC.
  static void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // At '&': appends the character the reference stands for.
  bool readReference(std::string& out) {
    const std::size_t semicolon = text.find(';', at);
    // The limit keeps a stray '&' from pairing with a distant semicolon. The longest plain
    // reference, &#x10FFFF;, has its semicolon only 9 bytes after the '&'.
    if (semicolon == std::string::npos || semicolon - at > 12) return fail("an unterminated '&' reference");
    const std::string name = text.substr(at + 1, semicolon - at - 1);
    at = semicolon + 1;
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits = name.substr(hex ? 2 : 1);
      char* end = nullptr;
      const unsigned long code = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      // The empty test must come first, since `end` is still null then. Surrogates D800 to DFFF
      // are no characters, and a number too big for strtoul comes back as its maximum, which the
      // upper bound rejects.
      if (digits.empty() || *end != '\0' || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return fail("a character reference &" + name + "; out of range");
      }
      appendUtf8(out, static_cast<std::uint32_t>(code));
    } else {
      return fail("the entity &" + name + "; is not one XML defines (declared entities are not read)");
    }
    return true;
  }
  // Skips what may stand between elements: blanks, comments, processing instructions.
  bool skipMisc() {
    for (;;) {
      skipBlanks();
      if (starts("<!--")) {
        if (!skipPast("-->", "comment")) return false;
      } else if (starts("<?")) {
        if (!skipPast("?>", "processing instruction")) return false;
      } else if (starts("<!DOCTYPE") || starts("<!doctype")) {
        return fail("a DOCTYPE declaration is refused (it may declare entities)");
      } else {
        // Anything else, the end of the document included, is left unread for parseXml() to judge.
        return true;
      }
    }
  }
  // Expects the cursor on '<' and leaves it just after the element's end. The root is depth 1, so
  // 64 levels pass and the 65th is refused, which bounds the recursion.
  bool readElement(XmlElement& element, int depth) {
    if (depth > kMaxXmlDepth) return fail("elements nested deeper than " + std::to_string(kMaxXmlDepth));
    ++at;  // '<'
    std::string name;
    if (!readName(name)) return false;
    // `name` keeps its prefix for matching the closing tag, while the tree gets the part after the
    // last colon: "a:b" is stored as "b".
    const std::size_t colon = name.rfind(':');
    element.name = colon == std::string::npos ? name : name.substr(colon + 1);
    for (;;) {
      skipBlanks();
      if (done()) return fail("the document ends inside <" + name + ">");
      if (starts("/>")) {
        at += 2;
        return true;
      }
      if (text[at] == '>') {
        ++at;
        break;
      }
      std::string key;
      if (!readName(key)) return false;
      skipBlanks();
      if (done() || text[at] != '=') return fail("attribute " + key + " has no value");
      ++at;
      skipBlanks();
      if (done() || (text[at] != '"' && text[at] != '\'')) return fail("attribute " + key + " is not quoted");
      // Only the same quote character ends the value, so the other kind may appear inside it.
      const char quote = text[at++];
      std::string value;
      while (!done() && text[at] != quote) {
        if (text[at] == '<') return fail("'<' in attribute " + key);
        if (text[at] == '&') {
          if (!readReference(value)) return false;
        } else {
          value += text[at++];
        }
      }
      if (done()) return fail("attribute " + key + " is not closed");
      ++at;
      element.attributes.emplace_back(key, value);
    }
    // Text from all stretches goes into one string, so "a<b/>c" gives "ac" and the position of the
    // child within the text is lost.
    for (;;) {
      if (done()) return fail("<" + name + "> is not closed");
      const char c = text[at];
      if (c == '&') {
        if (!readReference(element.text)) return false;
      } else if (c != '<') {
        element.text += c;
        ++at;
      } else if (starts("</")) {
        at += 2;
        std::string closing;
        if (!readName(closing)) return false;
        if (closing != name) return fail("</" + closing + "> closes <" + name + ">");
        skipBlanks();
        if (done() || text[at] != '>') return fail("a '>' was expected");
        ++at;
        return true;
      } else if (starts("<!--")) {
        if (!skipPast("-->", "comment")) return false;
      } else if (starts("<![CDATA[")) {
        // Skips the 9 characters of "<![CDATA[". In "<![CDATA[ab]]>" starting at 0, start is 9 and
        // the cursor ends at 14, so 14 - 3 - 9 = 2 characters are copied, with '&' and '<' left as
        // they are.
        const std::size_t start = at + 9;
        if (!skipPast("]]>", "CDATA section")) return false;
        element.text += text.substr(start, at - 3 - start);
      } else if (starts("<?")) {
        // The tests for comments and CDATA must stay ahead of the general "<!" below, which would
        // refuse both.
        if (!skipPast("?>", "processing instruction")) return false;
      } else if (starts("<!")) {
        return fail("a declaration inside an element is refused");
      } else {
        auto inner = std::make_unique<XmlElement>();
        if (!readElement(*inner, depth + 1)) return false;
        element.children.push_back(std::move(inner));
      }
    }
  }
};

std::string trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::strchr(" \t\r\n", text[begin])) ++begin;
  while (end > begin && std::strchr(" \t\r\n", text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::unique_ptr<XmlElement> parseXml(const std::string& document, std::string& error) {
  Reader reader{document, 0, {}};
  // Steps over a UTF-8 byte order mark, which would otherwise be reported as a missing root
  // element.
  if (reader.starts("\xEF\xBB\xBF")) reader.at = 3;
  auto root = std::make_unique<XmlElement>();
  if (!reader.skipMisc()) {
    error = reader.error;
    return nullptr;
  }
  if (reader.done() || document[reader.at] != '<') {
    reader.fail("no root element");
    error = reader.error;
    return nullptr;
  }
  // The order matters: trailing comments and blanks are skipped only once the root has been read.
  // On success `error` is left untouched.
  if (!reader.readElement(*root, 1) || !reader.skipMisc()) {
    error = reader.error;
    return nullptr;
  }
  if (!reader.done()) {
    reader.fail("content after the root element");
    error = reader.error;
    return nullptr;
  }
  return root;
}

const XmlElement* child(const XmlElement& element, const char* name) {
  for (const auto& c : element.children) {
    if (c->name == name) return c.get();
  }
  return nullptr;
}

std::vector<const XmlElement*> children(const XmlElement& element, const char* name) {
  std::vector<const XmlElement*> found;
  for (const auto& c : element.children) {
    if (c->name == name) found.push_back(c.get());
  }
  return found;
}

// A missing child and an empty one look the same here; call child() to tell them apart.
std::string childText(const XmlElement& element, const char* name) {
  const XmlElement* c = child(element, name);
  return c ? trimmed(c->text) : std::string();
}

// Attribute names keep their prefix, unlike element names, so "a:b" must be asked for in full.
// With a repeated name the first one wins.
const std::string* attribute(const XmlElement& element, const char* name) {
  for (const auto& [key, value] : element.attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace quor::import
