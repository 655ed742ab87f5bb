#include "foundation/XmlNode.h"

#include <cstring>
#include <cwchar>

#include "foundation/StringUtils.h"
#include "foundation/XmlInternal.h"

namespace MyApp {
namespace {

std::string U8(const wchar_t* w) {
  return WideToUtf8(w);
}
std::wstring W(const char* s) {
  return Utf8ToWide(s);
}

// Letters, digits and . - _ : plus everything outside ASCII; not starting with a digit, '.' or '-'.
bool IsElementName(const std::string& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    const bool other = (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

// Integer value as the C library's _wtoi reads it: white space, a sign, decimal digits.
int32_t LeadingInt(const std::wstring& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == L' ' || (s[i] >= L'\t' && s[i] <= L'\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
    v = v * 10 + (s[i] - L'0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<int32_t>(v);
}

void AppendText(pugi::xml_node node, std::string& out) {
  const pugi::xml_node_type t = node.type();
  if (t == pugi::node_pcdata || t == pugi::node_cdata) {
    out += node.value();
    return;
  }
  // Depth-first over the descendants without recursion.
  pugi::xml_node cur = node.first_child();
  while (cur && cur != node) {
    if (cur.type() == pugi::node_pcdata || cur.type() == pugi::node_cdata) out += cur.value();
    if (cur.first_child()) {
      cur = cur.first_child();
      continue;
    }
    while (cur && cur != node && !cur.next_sibling()) cur = cur.parent();
    if (cur && cur != node) cur = cur.next_sibling();
  }
}

}  // namespace

CMBXmlNode::CMBXmlNode() = default;
CMBXmlNode::CMBXmlNode(const XmlDomNode& node)
    : document_(node.document), node_(node.document ? node.node : nullptr) {}
CMBXmlNode::~CMBXmlNode() = default;
CMBXmlNode::CMBXmlNode(const CMBXmlNode&) = default;
CMBXmlNode& CMBXmlNode::operator=(const CMBXmlNode&) = default;

bool CMBXmlNode::IsValid() const {
  return node_ != nullptr;
}

CMBXmlNode CMBXmlNode::GetFirstChild() const {
  if (!node_) return CMBXmlNode();
  return CMBXmlNode(XmlDomNode{document_, pugi::xml_node(node_).first_child().internal_object()});
}

CMBXmlNode CMBXmlNode::GetNextSibling() const {
  if (!node_) return CMBXmlNode();
  return CMBXmlNode(XmlDomNode{document_, pugi::xml_node(node_).next_sibling().internal_object()});
}

std::wstring CMBXmlNode::GetName() const {
  if (!node_) return std::wstring();
  const pugi::xml_node n(node_);
  switch (n.type()) {
    case pugi::node_pcdata:
      return L"#text";
    case pugi::node_cdata:
      return L"#cdata-section";
    case pugi::node_comment:
      return L"#comment";
    case pugi::node_document:
      return L"#document";
    case pugi::node_declaration:
      return L"xml";
    default:
      return W(n.name());
  }
}

bool CMBXmlNode::IsName(const wchar_t* name) const {
  if (!node_ || !name) return false;
  return GetName() == name;
}

bool CMBXmlNode::FindChild(const wchar_t* name, CMBXmlNode& out) const {
  for (CMBXmlNode c = GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
    if (c.IsName(name)) {
      out = c;
      return true;
    }
  }
  return false;
}

int32_t CMBXmlNode::GetNodeType() const {
  if (!node_) return -1;
  switch (pugi::xml_node(node_).type()) {
    case pugi::node_element:
      return kXmlElement;
    case pugi::node_pcdata:
      return kXmlText;
    case pugi::node_cdata:
      return kXmlCData;
    case pugi::node_pi:
    case pugi::node_declaration:
      return kXmlProcessingInstruction;
    case pugi::node_comment:
      return kXmlComment;
    case pugi::node_document:
      return kXmlDocument;
    case pugi::node_doctype:
      return kXmlDocumentType;
    default:
      return 0;
  }
}

bool CMBXmlNode::GetAttribute(const wchar_t* name, std::wstring& value) const {
  if (!node_ || !name) return false;
  const std::string wanted = U8(name);
  for (pugi::xml_attribute a : pugi::xml_node(node_).attributes()) {
    if (CompareNoCase(std::string_view(a.name()), std::string_view(wanted)) == 0) {
      value = W(a.value());
      return true;
    }
  }
  return false;
}

bool CMBXmlNode::GetAttributeInt(const wchar_t* name, uint32_t& value) const {
  std::wstring text;
  if (!GetAttribute(name, text)) return false;
  value = static_cast<uint32_t>(LeadingInt(text));
  return true;
}

bool CMBXmlNode::GetText(std::wstring& text) const {
  if (!node_) return false;
  const pugi::xml_node n(node_);
  std::string out;
  switch (n.type()) {
    case pugi::node_comment:
    case pugi::node_pi:
      out = n.value();
      break;
    default:
      AppendText(n, out);
  }
  text = W(out.c_str());
  return true;
}

bool CMBXmlNode::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (!node_ || !name || !value) return false;
  pugi::xml_node n(node_);
  if (n.type() != pugi::node_element) return false;
  const std::string key = U8(name);
  if (!IsElementName(key)) return false;
  pugi::xml_attribute a = n.attribute(key.c_str());
  if (!a) a = n.append_attribute(key.c_str());
  return a && a.set_value(U8(value).c_str());
}

bool CMBXmlNode::SetAttributeInt(const wchar_t* name, uint32_t value) {
  return SetAttribute(name, std::to_wstring(value).c_str());
}

bool CMBXmlNode::SetText(const wchar_t* text) {
  if (!node_ || !text) return false;
  pugi::xml_node n(node_);
  const std::string value = U8(text);
  if (n.type() == pugi::node_cdata) return n.set_value(value.c_str());
  if (n.type() != pugi::node_element) return false;
  while (pugi::xml_node last = n.last_child()) n.remove_child(last);
  return n.append_child(pugi::node_pcdata).set_value(value.c_str());
}

CMBXmlNode CMBXmlNode::AddChild(const wchar_t* name) {
  if (!node_ || !name) return CMBXmlNode();
  const std::string tag = U8(name);
  if (!IsElementName(tag)) return CMBXmlNode();
  pugi::xml_node n(node_);
  if (n.type() != pugi::node_element && n.type() != pugi::node_document) return CMBXmlNode();
  if (n.type() == pugi::node_document)  // one root element only
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) return CMBXmlNode();
  pugi::xml_node child = n.append_child(tag.c_str());
  return CMBXmlNode(XmlDomNode{document_, child.internal_object()});
}

CMBXmlNode CMBXmlNode::Clone(bool deep) const {
  if (!node_) return CMBXmlNode();
  const pugi::xml_node n(node_);
  if (n.type() == pugi::node_document) return CMBXmlNode();
  // The copy lives in a holder document of its own until it is appended somewhere.
  auto holder = std::make_shared<pugi::xml_document>();
  pugi::xml_node copy;
  if (deep) {
    copy = holder->append_copy(n);
  } else {
    copy = holder->append_child(n.type());
    if (copy) {
      copy.set_name(n.name());
      copy.set_value(n.value());
      for (pugi::xml_attribute a : n.attributes()) copy.append_copy(a);
    }
  }
  if (!copy) return CMBXmlNode();
  return CMBXmlNode(XmlDomNode{holder, copy.internal_object()});
}

CMBXmlNode CMBXmlNode::CloneChild(const wchar_t* name, bool deep) const {
  CMBXmlNode child;
  if (!FindChild(name, child)) return CMBXmlNode();
  return child.Clone(deep);
}

bool CMBXmlNode::RemoveChild(const wchar_t* name) {
  if (!node_ || !name) return false;
  pugi::xml_node n(node_);
  for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) {
    if (CompareNoCase(std::wstring_view(CMBXmlNode(XmlDomNode{document_, c.internal_object()}).GetName()),
                      std::wstring_view(name)) == 0)
      return n.remove_child(c);
  }
  return false;
}

CMBXmlNode CMBXmlNode::AppendNode(const CMBXmlNode& other) {
  if (!node_ || !other.node_) return *this;
  pugi::xml_node n(node_);
  const pugi::xml_node o(other.node_);
  if (other.document_ == document_)
    n.append_move(o);
  else
    n.append_copy(o);
  return *this;
}

plat::HRESULT CMBXmlNode::GetNode(XmlDomNode* out) const {
  if (!out) return plat::E_FAIL;
  out->document = document_;
  out->node = node_;
  return plat::S_OK;
}

void CMBXmlNode::Attach(const XmlDomNode& node) {
  document_ = node.document;
  node_ = node.document ? node.node : nullptr;
}

}  // namespace MyApp
