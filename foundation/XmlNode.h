#pragma once
// One node of an XML document, as a value: copies share the node. A node keeps its document alive,
// so a node stays usable after the parser that loaded it is closed or destroyed. Navigation from an
// empty node gives empty nodes. Text is wide; names compare exactly, attribute names without
// regard to ASCII case.
//
// Removing a node (RemoveChild, SetText on an element) ends it: other wrappers of that node or of
// nodes below it must not be used afterwards.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Result.h"

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

namespace MyApp {

// DOM node types.
enum XmlNodeType : int32_t {
  kXmlElement = 1,
  kXmlAttribute = 2,
  kXmlText = 3,
  kXmlCData = 4,
  kXmlProcessingInstruction = 7,
  kXmlComment = 8,
  kXmlDocument = 9,
  kXmlDocumentType = 10,
};

// The underlying DOM node with the document that owns it.
struct XmlDomNode {
  std::shared_ptr<pugi::xml_document> document;
  pugi::xml_node_struct* node = nullptr;
};

class CMBXmlNode {
 public:
  CMBXmlNode();
  explicit CMBXmlNode(const XmlDomNode& node);
  virtual ~CMBXmlNode();
  CMBXmlNode(const CMBXmlNode&);
  CMBXmlNode& operator=(const CMBXmlNode&);

  bool IsValid() const;
  CMBXmlNode GetFirstChild() const;
  CMBXmlNode GetNextSibling() const;
  // DOM node names: the tag for elements, "#text", "#cdata-section", "#comment", "#document", the
  // target of a processing instruction.
  std::wstring GetName() const;
  bool IsName(const wchar_t* name) const;
  bool FindChild(const wchar_t* name, CMBXmlNode& out) const;
  int32_t GetNodeType() const;  // -1 for an empty node

  bool GetAttribute(const wchar_t* name, std::wstring& value) const;
  // The value's leading decimal digits (after white space and a sign), 0 when there are none.
  bool GetAttributeInt(const wchar_t* name, uint32_t& value) const;
  // The text of the node and its descendants (text and CDATA sections), concatenated in order.
  bool GetText(std::wstring& text) const;

  bool SetAttribute(const wchar_t* name, const wchar_t* value);
  bool SetAttributeInt(const wchar_t* name, uint32_t value);
  bool SetText(const wchar_t* text);
  // Appends a new element as the last child; an empty node when the name is not a valid element
  // name or this node cannot hold elements.
  CMBXmlNode AddChild(const wchar_t* name);
  // A copy that belongs to no tree until it is appended somewhere.
  CMBXmlNode Clone(bool deep) const;
  CMBXmlNode CloneChild(const wchar_t* name, bool deep = true) const;
  // Removes the last child whose name matches without regard to ASCII case.
  bool RemoveChild(const wchar_t* name);
  // Appends the other node as the last child: moved within one document, copied from another one.
  // Returns this node.
  CMBXmlNode AppendNode(const CMBXmlNode& other);

  plat::HRESULT GetNode(XmlDomNode* out) const;
  void Attach(const XmlDomNode& node);

 private:
  std::shared_ptr<pugi::xml_document> document_;
  pugi::xml_node_struct* node_ = nullptr;
};

}  // namespace MyApp
