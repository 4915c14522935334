// The welcome banner's timer: every 100 ms the next window of the banner goes
// to the status bar, until the banner has passed; then it stops for good.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class QTimer;

class WelcomeTicker : public QObject {
public:
    WelcomeTicker(QObject* parent, std::function<void(const std::string&)> show);
    void start();

private:
    void tmrInfoTimer();

    std::function<void(const std::string&)> show_;
    QTimer* tmrInfo;
    std::int16_t Ad = 1;
    std::string AdText;
};
