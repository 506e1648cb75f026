// The entry of the window test programs: the application object is set up as
// the program's entry does, offscreen unless a platform was chosen, before
// any test creates a window.
#include "velmoor/widgets/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    velmoor::TApplication application(argc, argv);
    velmoor::RequireDerivedFormResource = true;
    velmoor::Application->Scaled = true;
    velmoor::Application->Initialize();
    return RUN_ALL_TESTS();
}
