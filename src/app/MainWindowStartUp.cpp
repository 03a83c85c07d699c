#include "MainWindow.h"

#include "view/MainComponent.h"
#include "view/ScreenReaderView.h"
#include "platform/PostedCall.h"
#include "platform/SettingsPortal.h"
#include "platform/x11/X11WindowProperties.h"

// The work that waits for the first frame, posted from where the window
// forces it.
void MainWindow::startUp()
{
    auto* view = dynamic_cast<MainComponent*> (getContentComponent());

    if (view == nullptr)
        return;

    view->startUp();
    view->addChangeListener (this);

    // Well after the first frame: joining the bus waits on it.
    accessibility = std::make_unique<AccessibilityBridge> (std::make_unique<ScreenReaderView> (*view));

    // The portal may take its time: the window shows meanwhile, and takes
    // the high-contrast look when the answer asks for it.
    ot::platform::askPortalContrast (
        ot::platform::whileThere (this,
                                  [] (MainWindow& window, std::optional<std::uint32_t> contrast)
                                  {
                                      if (contrast.has_value())
                                      {
                                          window.portalContrast = contrast;
                                          window.followDesktop();
                                      }
                                  }));

    ot::platform::postAfter (400, this,
                             [] (MainWindow& window)
                             {
                                 if (window.accessibility != nullptr)
                                     window.accessibility->start();
                             });

    // The icon is drawn from the full-size art, which takes longer than the
    // whole start-up: on a thread of its own.
    iconDrawing = std::async (std::launch::async,
                              [self = juce::Component::SafePointer<MainWindow> (this)]
                              {
                                  ot::platform::post (self,
                                                      [icon = ot::x11::drawProductIcon()] (MainWindow& window)
                                                      {
                                                          if (auto* peer = window.getPeer())
                                                              ot::x11::setIcon (*peer, icon);
                                                      });
                              });
}
