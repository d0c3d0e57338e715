/*
 * Walks a form without creating components. WalkForm checks the signature and the root class name,
 * then WalkObject recurses through the objects, offering each property to the visitor and moving
 * past with SkipValue any value it declines. SkipValue and SkipProperties call each other for
 * nested object values, one level deeper each time, so CheckDepth bounds both the tree of objects
 * and the nesting of values.
 */
#include "FormWalk.h"

namespace {

void SkipProperties(TFormLexer& lexer, int depth) {
  TFormLexer::CheckDepth(depth);
  for (std::string name = lexer.ReadName(); !name.empty(); name = lexer.ReadName()) {
    SkipValue(lexer, name, lexer.ReadByte(), depth);
  }
}

void WalkObject(TFormLexer& lexer, TFormVisitor& visitor, const std::string& className, int depth) {
  TFormLexer::CheckDepth(depth);
  lexer.ReadName();  // the object's own name
  visitor.Object(className);
  for (std::string name = lexer.ReadName(); !name.empty(); name = lexer.ReadName()) {
    const uint8_t tag = lexer.ReadByte();
    // A visitor that returns true must have read the whole value through the lexer; otherwise the
    // next property name would be read from inside that value.
    if (!visitor.Property(name, tag, lexer)) SkipValue(lexer, name, tag, depth);
  }
  for (std::string child = lexer.ReadName(); !child.empty(); child = lexer.ReadName()) {
    WalkObject(lexer, visitor, child, depth + 1);
  }
}

}  // namespace

void SkipValue(TFormLexer& lexer, const std::string& property, uint8_t tag, int depth) {
  switch (tag) {
    case vaInt32:
      lexer.ReadInt32();
      break;
    case vaFalse:
    case vaTrue:
      break;
    case vaIdent:
      lexer.ReadName();
      break;
    case vaString:
      lexer.Skip(lexer.ReadStringLength());
      break;
    case vaBinary:
      lexer.Skip(lexer.ReadBinaryLength(property));
      break;
    case vaSet:
      while (!lexer.ReadName().empty()) {
      }
      break;
    case vaStrings:
      // ReadStringCount has already checked that count times 4 bytes fit in the rest of the
      // stream, so a hostile count ends at the stream's end and does not spin.
      for (int32_t count = lexer.ReadStringCount(); count > 0; --count) {
        lexer.Skip(lexer.ReadStringLength());
      }
      break;
    case vaObject:
      SkipProperties(lexer, depth + 1);
      break;
    default:
      TFormLexer::Damaged("unknown value tag " + std::to_string(tag));
  }
}

void WalkForm(TFormLexer& lexer, TFormVisitor& visitor) {
  lexer.ReadSignature();
  const std::string className = lexer.ReadName();
  // An empty class name here is the 0 byte that ends a list, so a form with no root object is
  // damage.
  if (className.empty()) TFormLexer::Damaged("class name");
  WalkObject(lexer, visitor, className, 0);
}
