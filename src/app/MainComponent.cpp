#include "MainComponent.h"

#include "Images.h"

MainContentComponent::MainContentComponent()
{
    backgroundImage = juce::ImageCache::getFromMemory(Images::back_png, Images::back_pngSize);
    activeImage = juce::ImageCache::getFromMemory(Images::active_png, Images::active_pngSize);
    inactiveImage = juce::ImageCache::getFromMemory(Images::inactive_png, Images::inactive_pngSize);
    setSize(600, 650);
}

MainContentComponent::~MainContentComponent() = default;

void MainContentComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffeeefea));
    g.drawImage(backgroundImage, 0, 0, 600, 650, 0, 0, 1200, 1300);
    g.drawImage(inactiveImage, 364, 88, 161, 24, 0, 0, 322, 48);
}

void MainContentComponent::resized() {}
