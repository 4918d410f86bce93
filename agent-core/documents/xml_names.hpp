// Names in XML namespaces: which namespace an element or attribute name is in, from the xmlns
// declarations of the elements open around it, so that a part written with a prefix of its own
// (<x:sheet>, <x:c>) reads as one written with the default namespace.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "documents/xml_pull.hpp"

namespace orvanta::documents {

struct XmlName {
  std::string_view space;  // the namespace; empty for none
  std::string_view local;  // the name after its prefix
};

class XmlNamespaces {
 public:
  // Takes the declarations of an element event and gives its name; `depth` is the reader's
  // depth after the event. Every element event must pass here, in order; other events give an
  // empty name. The name's views stay valid until the next call.
  XmlName element(const XmlEvent& event, std::size_t depth);
  // The name of an attribute of the element last given (an unprefixed attribute is in none).
  XmlName attribute(std::string_view name) const;

 private:
  struct Declaration {
    std::size_t level;
    std::string prefix;
    std::string space;
  };
  void drop_above(std::size_t level);
  void declare(std::string_view attributes, std::size_t level);
  std::string_view space_of(std::string_view prefix) const;

  std::vector<Declaration> declarations_;
};

// The name after its prefix ("sheet" of "x:sheet").
std::string_view xml_local_name(std::string_view name);

}  // namespace orvanta::documents
