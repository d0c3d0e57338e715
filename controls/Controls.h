// Every control of a form, for code that uses many of them: the form reader's class
// registration, the updater's window, the tests. Each has a header of its own.
#pragma once

#include "BevelControl.h"
#include "BitBtnControl.h"
#include "Control.h"
#include "ImageControl.h"
#include "LabelControl.h"
#include "ProgressBarControl.h"
#include "RichEditControl.h"
