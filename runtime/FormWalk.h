// Moving past the values of a form and walking a whole form by its value tags
// (FormLexer.h), without creating components: for tools that look into a form. The
// walk accepts every form that TReader reads and ends where TReader ends; it also
// accepts forms of classes and properties that no program registers. Time and memory
// are linear in the size of the form.
#pragma once

#include <cstdint>
#include <string>

#include "FormLexer.h"

// Moves past the value of property, of the given tag, that follows; the value belongs
// to an object or nested value at depth. An unknown tag is damage.
void SkipValue(TFormLexer& lexer, const std::string& property, uint8_t tag, int depth);

// What a walk shows of a form; left as it is, it takes nothing and the walk moves past
// every value.
class TFormVisitor {
 public:
  virtual ~TFormVisitor() = default;
  // Each object as the walk enters it, before its properties.
  virtual void Object(const std::string& /*className*/) {}
  // Each property of the object last entered (not those inside its nested values), at
  // its value: takes the value through lexer and gives true, or gives false to have the
  // walk move past it.
  virtual bool Property(const std::string& /*name*/, uint8_t /*tag*/, TFormLexer& /*lexer*/) {
    return false;
  }
};

// Walks a form from its signature to the end of its root object, where the stream is
// left.
void WalkForm(TFormLexer& lexer, TFormVisitor& visitor);
