/*
 * Stores the model pointer; the page history starts out empty.
 */
#include "desktop/views/Page.h"

Page::Page(KorvantisModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
}
