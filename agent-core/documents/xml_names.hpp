// Names in XML namespaces: which namespace an element or attribute name is in, from the xmlns
// declarations of the elements open around it, so that a part written with a prefix of its own
// (<x:sheet>, <x:c>) reads as one written with the default namespace.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/xml_pull.hpp"

namespace orvanta::documents {

struct XmlName {
  std::string_view space;  // the namespace; empty for none
  std::string_view local;  // the name after its prefix
};

// A namespace, with the prefix that documents give it by custom: a name whose prefix no element
// declares is taken to be in the namespace its prefix customarily stands for.
struct XmlSpace {
  std::string_view custom_prefix;
  std::string_view uri;
};

class XmlNamespaces {
 public:
  // Takes the declarations of an element event and gives its name; `depth` is the reader's
  // depth after the event. Every element event must pass here, in order; other events give an
  // empty name. The name's views stay valid until the next call.
  XmlName element(const XmlEvent& event, std::size_t depth);
  // The name of an attribute of the element last given (an unprefixed attribute is in none).
  XmlName attribute(std::string_view name) const;

  // True when the element event last given is named `local` in `space`.
  bool is(const XmlEvent& event, const XmlName& name, const XmlSpace& space, std::string_view local) const;
  // The value of the attribute `local` in `space` of the element last given, whose raw
  // attributes are `attributes`; none when it has no such attribute.
  std::optional<std::string> attribute_value(std::string_view attributes, const XmlSpace& space,
                                             std::string_view local) const;

 private:
  struct Declaration {
    std::size_t level;
    std::string prefix;
    std::string space;
  };
  void drop_above(std::size_t level);
  void declare(std::string_view attributes, std::size_t level);
  std::string_view space_of(std::string_view prefix) const;
  // The prefix that stands for `space` where the last element stands; none when none does.
  std::optional<std::string_view> prefix_of_space(std::string_view space) const;

  std::vector<Declaration> declarations_;
};

// The name after its prefix ("sheet" of "x:sheet").
std::string_view xml_local_name(std::string_view name);

}  // namespace orvanta::documents
