/*
 * Resolves element and attribute names to namespaces by keeping a stack of the xmlns declarations
 * in force, each tagged with the depth of its element. Each element event first drops the
 * declarations whose scope has ended, then adds its own, and only then looks up its name, because
 * an element may use a prefix it declares itself. The lookups for attributes read the same stack,
 * so they answer for the element last passed in.
 */
#include "documents/xml_names.hpp"

namespace orvanta::documents {
namespace {

constexpr std::string_view kXmlns = "xmlns";
constexpr std::string_view kXmlPrefix = "xml";
// XML itself binds the prefix xml to this namespace, so it needs no declaration.
constexpr std::string_view kXmlSpace = "http://www.w3.org/XML/1998/namespace";

std::string_view prefix_of(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

}  // namespace

std::string_view xml_local_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void XmlNamespaces::drop_above(std::size_t level) {
  while (!declarations_.empty() && declarations_.back().level > level) declarations_.pop_back();
}

void XmlNamespaces::declare(std::string_view attributes, std::size_t level) {
  // Most elements declare nothing, so a plain search spares them the decoding of their attributes.
  if (attributes.size() < kXmlns.size() || attributes.find(kXmlns) == std::string_view::npos) return;
  for (XmlAttribute& attribute : xml_attributes(attributes)) {
    if (attribute.name == kXmlns) {
      declarations_.push_back(Declaration{level, "", std::move(attribute.value)});
    } else if (attribute.name.starts_with("xmlns:")) {
      declarations_.push_back(Declaration{level, std::string(attribute.name.substr(kXmlns.size() + 1)),
                                          std::move(attribute.value)});
    }
  }
}

std::string_view XmlNamespaces::space_of(std::string_view prefix) const {
  if (prefix == kXmlPrefix) return kXmlSpace;
  // Innermost first, so that a nearer declaration hides an outer one of the same prefix. An empty
  // prefix finds the default namespace, and xmlns="" yields an empty space, which undoes it.
  for (auto it = declarations_.rbegin(); it != declarations_.rend(); ++it) {
    if (it->prefix == prefix) return it->space;
  }
  return {};
}

XmlName XmlNamespaces::element(const XmlEvent& event, std::size_t depth) {
  switch (event.kind) {
    case XmlEventKind::StartElement:
      // The element is open at `depth`: what was declared at that level before has ended.
      drop_above(depth - 1);
      declare(event.attributes, depth);
      break;
    case XmlEventKind::EmptyElement:
      // Its declarations hold for itself alone; the next element event drops them.
      drop_above(depth);
      declare(event.attributes, depth + 1);
      break;
    case XmlEventKind::EndElement:
      // Named with the declarations of its own start; the next element event drops them.
      drop_above(depth + 1);
      break;
    default: return XmlName{};
  }
  const std::size_t colon = event.name.find(':');
  if (colon == std::string_view::npos) return XmlName{space_of({}), event.name};
  return XmlName{space_of(event.name.substr(0, colon)), event.name.substr(colon + 1)};
}

std::optional<std::string_view> XmlNamespaces::prefix_of_space(std::string_view space) const {
  for (auto it = declarations_.rbegin(); it != declarations_.rend(); ++it) {
    // A prefix declared again nearer the element stands for that later namespace.
    if (it->space == space && !it->prefix.empty() && space_of(it->prefix) == space) return it->prefix;
  }
  return std::nullopt;
}

bool XmlNamespaces::is(const XmlEvent& event, const XmlName& name, const XmlSpace& space,
                       std::string_view local) const {
  if (name.local != local) return false;
  // A name with a resolved namespace is judged by that alone; its prefix counts only when nothing
  // was resolved.
  if (!name.space.empty()) return name.space == space.uri;
  return prefix_of(event.name) == space.custom_prefix;
}

std::optional<std::string> XmlNamespaces::attribute_value(std::string_view attributes, const XmlSpace& space,
                                                          std::string_view local) const {
  // Raw attributes carry prefixes, not namespaces, so the name to search for is built from the
  // prefix in force, such as "r:id" when the prefix is "r".
  const std::string_view prefix = prefix_of_space(space.uri).value_or(space.custom_prefix);
  std::string name;
  name.reserve(prefix.size() + 1 + local.size());
  name.append(prefix).append(":").append(local);
  return xml_attribute(attributes, name);
}

XmlName XmlNamespaces::attribute(std::string_view name) const {
  const std::string_view prefix = prefix_of(name);
  // The default namespace does not apply to attributes, so space_of must not be asked with an
  // empty prefix.
  return XmlName{prefix.empty() ? std::string_view() : space_of(prefix), xml_local_name(name)};
}

}  // namespace orvanta::documents
