// Shared bases of the internet components: host, log-in and the download file stream.
#include "longtext/pictures/inetbase.h"

#include <QWidget>

TacComponent::TacComponent(QObject* owner) : QObject(owner), host_(owner) {}

TacComponent::~TacComponent() = default;

QString TacComponent::About() const
{
    return QStringLiteral("Internet-Komponenten");
}

void TacComponent::SetHost(QObject* host)
{
    host_ = host;
}

