// A small XML reader for the kit files the importers read: elements,
// attributes, text, comments, CDATA, processing instructions, the five
// named entities and numeric character references. A document type
// declaration is refused (it is where external and expanding entities live),
// and so is nesting deeper than kMaxXmlDepth.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quor::import {

inline constexpr int kMaxXmlDepth = 64;

struct XmlElement {
  std::string name;  // without its namespace prefix
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // the text directly inside, entities replaced
  std::vector<std::unique_ptr<XmlElement>> children;
};

// [any-thread] The document's root element, or null with a one-line reason
// naming the line where reading stopped.
std::unique_ptr<XmlElement> parseXml(const std::string& document, std::string& error);

// [any-thread] The first child called `name` (null when there is none), all
// of them, its text with blanks trimmed ("" when missing), an attribute.
const XmlElement* child(const XmlElement& element, const char* name);
std::vector<const XmlElement*> children(const XmlElement& element, const char* name);
std::string childText(const XmlElement& element, const char* name);
const std::string* attribute(const XmlElement& element, const char* name);

}  // namespace quor::import
