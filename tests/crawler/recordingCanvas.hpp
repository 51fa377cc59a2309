/*
 * Each create call records one Item under the next id and returns that id; setCoords replaces an
 * item's points and deleteItem removes it. The counters show how often each happened, so a redraw
 * that only moves shapes can be told from one that rewrites them.
 */
#pragma once
// A drawing surface that keeps its items in memory, so that tests can read
// back what the robot drew without a display.
#include <map>
#include <string>
#include <vector>

#include "mdplab/crawler/crawler.hpp"

struct RecordingCanvas final : mdplab::crawler::Canvas {
  // kind names the create call; fields a kind does not use stay empty or 0.
  struct Item {
    std::string kind;
    std::vector<mdplab::crawler::Point> points;
    std::string fill;
    int width = 0;
    std::string text;
  };

  // Returns the fields below, so a test can set them before building the robot.
  std::pair<double, double> requestedSize() override { return {width, height}; }
  ItemId createRectangle(mdplab::crawler::Point from, mdplab::crawler::Point to, std::string_view fill) override {
    return add({"rectangle", {from, to}, std::string(fill), 0, ""});
  }
  ItemId createPolygon(const std::vector<mdplab::crawler::Point>& points, std::string_view fill) override {
    return add({"polygon", points, std::string(fill), 0, ""});
  }
  ItemId createLine(mdplab::crawler::Point from, mdplab::crawler::Point to, std::string_view fill, int lineWidth) override {
    return add({"line", {from, to}, std::string(fill), lineWidth, ""});
  }
  ItemId createText(mdplab::crawler::Point at, std::string_view text) override {
    return add({"text", {at}, "", 0, std::string(text)});
  }
  void setCoords(ItemId item, const std::vector<mdplab::crawler::Point>& points) override {
    items.at(item).points = points;
    ++coordChanges;
  }
  void deleteItem(ItemId item) override {
    // An unknown id throws, so a second delete of the same item shows up as an error.
    if (items.erase(item) == 0) throw std::out_of_range("no canvas item " + std::to_string(item));
    ++deletions;
  }

  // The texts in stacking order.
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const auto& [id, item] : items)
      if (item.kind == "text") result.push_back(item.text);
    return result;
  }

  double width = 1002;
  double height = 202;
  std::map<ItemId, Item> items;  // ids grow, so map order is stacking order
  ItemId nextId = 1;
  int coordChanges = 0;
  int deletions = 0;

 private:
  // Ids start at 1 and only grow, so a deleted id is never reused.
  ItemId add(Item item) {
    items.emplace(nextId, std::move(item));
    return nextId++;
  }
};
