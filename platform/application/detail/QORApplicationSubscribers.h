// What the application's subscriptions need from the rest of the platform
// library, private to it.
#pragma once

class QORCommand;

// Removes subscriber from the subscriptions of every live application.
// Subscriptions hold no reference on their subscriber, so QORCommand's
// destructor calls this: a destroyed command must never be called back.
void QORApplicationForgetSubscriber(QORCommand* subscriber);
