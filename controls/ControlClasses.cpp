/*
 * Registers TForm, the form's controls and the open dialog with the class registry, so that the
 * form reader can create each of them from its class name.
 */
#include "ControlClasses.h"

#include "Classes.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Forms.h"

void RegisterControls() {
  TClassRegistry::Register<TForm>();
  TClassRegistry::Register<TImage>();
  TClassRegistry::Register<TBevel>();
  TClassRegistry::Register<TLabel>();
  TClassRegistry::Register<TBitBtn>();
  TClassRegistry::Register<TRichEdit>();
  TClassRegistry::Register<TProgressBar>();
  TClassRegistry::Register<TOpenDialog>();
}
