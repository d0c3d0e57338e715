// Compiles a readable window description into a binary form stream.
//
// The description:
//   object NAME: CLASS
//     PROPERTY = VALUE          (properties first, then child objects)
//     Font.Name = 'Tahoma'      (a dotted name sets a property of a nested object)
//     object CHILD: CLASS ... end
//   end
// Values: integers (-11, $00D0E0E0), 'strings' ('' stands for one quote), True and
// False, identifiers (enumeration values, method names), sets [a, b], string lists
// ('line' 'line' ...), binary data read from a file {file 'path'}, a picture file packed
// for the form {packed 'path'} (PackedPicture.h), and stored files {stored 'name' 'path'
// ...}, which become a packed stored-data container. Paths are relative to the
// description's folder; ${NAME} in a string is replaced by the value given for NAME.
// // starts a comment.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Classes.h"
#include "Streams.h"

using TDefines = std::map<std::string, std::string>;

// The description's line of each offset of the compiled form at which an object or a
// property begins.
using TFormLines = std::map<int64_t, int>;

// Raises std::runtime_error naming the line of the description that was not
// understood, or the file that could not be read. Fills lines when given.
void CompileForm(const std::string& description, const std::string& baseFolder,
                 const TDefines& defines, TStream& output, TFormLines* lines = nullptr);

// Makes the root component for a form whose root has the given class name.
using TRootMaker = std::function<std::unique_ptr<TComponent>(const std::string& className)>;

// Reads a compiled form back as the program will, with the registered classes and
// every component in its designing state, so that a class or property that the
// program would not take fails the build instead of the program's start. Raises
// std::runtime_error with the reader's complaint at the line where the object or
// property it did not take begins.
void CheckFormReadsBack(const TMemoryStream& form, const TFormLines& lines,
                        const TRootMaker& makeRoot);
