/*
 * Pumps the display's pending events and sends each to its virtual handler: Activate to
 * FormActivate, Paint to FormPaint, Close to FormClose.
 */
#include "engine/core/Form.h"

void Form::processMessages() {
    platform_.display->pumpEvents([this](platform::WindowEvent event) {
        switch (event) {
            case platform::WindowEvent::Activate:
                FormActivate();
                break;
            case platform::WindowEvent::Paint:
                FormPaint();
                break;
            case platform::WindowEvent::Close:
                FormClose();
                break;
        }
    });
}
