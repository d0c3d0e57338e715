// The classes that a form resource may name: the controls of Controls.h, the open dialog
// and TForm itself, registered with the form reader (Classes.h) by their class names.
#pragma once

// Registers the control classes (and TForm) for the form reader.
void RegisterControls();
