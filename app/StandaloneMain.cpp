// The application entry of the standalone program only: JUCE's standalone wrapper
// supplies main() and creates the application object through this factory. The
// plug-in formats and the tests link the same library and must not carry it.
#include "app/StandaloneApp.h"

START_JUCE_APPLICATION (KlavorinStandaloneApp)
