// Form bytes built by hand, piece by piece, in the layout that FormLexer.h documents. It
// knows nothing of the form writer, so that tests can hold the writer to the layout,
// and it builds damaged forms as readily as sound ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FormLexer.h"

class FormBytes {
 public:
  FormBytes& Byte(uint8_t b) {
    FBytes.push_back(b);
    return *this;
  }
  FormBytes& Raw(const std::string& s) {
    FBytes.insert(FBytes.end(), s.begin(), s.end());
    return *this;
  }
  FormBytes& Raw(const std::vector<uint8_t>& b) {
    FBytes.insert(FBytes.end(), b.begin(), b.end());
    return *this;
  }
  FormBytes& Int(int32_t v) {
    for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<uint8_t>(uint32_t(v) >> shift));
    return *this;
  }
  // A name: its length in one byte, then its characters.
  FormBytes& Name(const std::string& s) { return Byte(static_cast<uint8_t>(s.size())).Raw(s); }
  // A string or binary value's bytes: their length in 32 bits, then the bytes.
  FormBytes& Long(const std::string& s) { return Int(static_cast<int32_t>(s.size())).Raw(s); }
  FormBytes& Long(const std::vector<uint8_t>& b) { return Long(std::string(b.begin(), b.end())); }
  // The end of a list of properties, children or set members.
  FormBytes& End() { return Byte(0); }

  FormBytes& Signature() { return Raw("SFRM"); }
  // The head of an object: its class name and its name.
  FormBytes& Object(const std::string& className, const std::string& name) {
    return Name(className).Name(name);
  }
  // The name of a property and the tag of its value, whose payload follows.
  FormBytes& Prop(const std::string& name, TValueTag tag) { return Name(name).Byte(tag); }
  FormBytes& Binary(const std::string& name, const std::vector<uint8_t>& data) {
    return Prop(name, vaBinary).Long(data);
  }

  const std::vector<uint8_t>& bytes() const { return FBytes; }

 private:
  std::vector<uint8_t> FBytes;
};
