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
// ('line' 'line' ...), binary data read from a file {file 'path'}, and stored files
// {stored 'name' 'path' ...}, which become a packed stored-data container. Paths are
// relative to the description's folder; ${NAME} in a string is replaced by the value
// given for NAME. // starts a comment.
#pragma once

#include <map>
#include <string>

#include "Streams.h"

using TDefines = std::map<std::string, std::string>;

// Raises std::runtime_error naming the line of the description that was not
// understood, or the file that could not be read.
void CompileForm(const std::string& description, const std::string& baseFolder,
                 const TDefines& defines, TStream& output);
