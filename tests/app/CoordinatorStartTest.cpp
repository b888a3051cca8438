// In a process of its own: nothing has reached the coordinator before the
// application starts, as in the real program.
#include "TestHome.h"

#include "app/BVAppDelegate.h"
#include "app/BVDelegate.h"
#include "app/BVTabViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

class CoordinatorStartTest : public TestHome {};

TEST_F(CoordinatorStartTest, TheTabScreenStartsTheCoordinatorAndSeedsTheWaitingWords)
{
    // The generator's sequence when nothing seeds it, long enough to cover
    // every draw the start-up itself makes.
    std::srand(1);
    std::vector<int> unseeded(4096);
    for (int &value : unseeded)
        value = std::rand();
    std::srand(1);

    BVAppDelegate app;
    ASSERT_TRUE(app.didFinishLaunching());
    BVDelegate *bv = BVDelegate::sharedBrevane();
    EXPECT_EQ(bv->controller(), app.mainTabController());
    EXPECT_EQ(bv->mainWindow(), app.window());

    std::vector<int> drawn(8);
    for (int &value : drawn)
        value = std::rand();
    EXPECT_EQ(std::search(unseeded.begin(), unseeded.end(), drawn.begin(), drawn.end()), unseeded.end())
        << "the waiting words come from a generator seeded at start-up";
}
