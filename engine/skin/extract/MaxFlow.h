// Minimum s-t cut of the skin extraction's graphs by augmenting paths between two search trees, one
// grown from the source (skin) and one from the sink (background), with orphan re-adoption.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/MemMgr.h"

enum : int32_t {
  DERMISK_OK = 0,
  DERMISK_ERR_MEMORY = -1,
  DERMISK_ERR_NULL = -4,
  DERMISK_ERR_BLOCK_SIZE = -9,  // orphan block size out of range
};

enum : int32_t {
  DERMISK_NONE = -1,             // no index; as a parent link: a free node
  DERMISK_PARENT_TERMINAL = -2,  // parent link of a node linked to its terminal
  DERMISK_PARENT_ORPHAN = -3,    // parent link of an orphan
  DERMISK_MAX_ORPHAN_BLOCK = 81920,
  DERMISK_NODE_SINK = 1,  // flags bit 0: the node belongs to the sink tree
};

struct Dermisk_GraphNode {
  int32_t firstLink;  // first outgoing link
  int32_t parent;     // link to the parent, or one of DERMISK_NONE / _TERMINAL / _ORPHAN
  int32_t next;       // next node of the active queue; the last queued node points to itself
  int32_t distance;   // distance to its terminal
  int32_t terminal;   // residual terminal capacity: > 0 from the source, < 0 to the sink
  int32_t timeStamp;  // time of the distance
  int32_t flags;      // DERMISK_NODE_SINK
};
static_assert(sizeof(Dermisk_GraphNode) == 28 && offsetof(Dermisk_GraphNode, flags) == 24);

struct Dermisk_GraphLink {
  int32_t head;      // node the link points to
  int32_t next;      // next link leaving the same tail node
  int32_t opposite;  // the other direction of the same edge
  int32_t residual;  // residual capacity
};
static_assert(sizeof(Dermisk_GraphLink) == 16);

struct Dermisk_OrphanEntry {
  int32_t node;
  Dermisk_OrphanEntry* next;
};

struct Dermisk_Graph {
  // Built by the graph builders.
  int32_t nodeCount;
  int32_t linkCount;
  Dermisk_GraphNode* nodes;
  Dermisk_GraphLink* links;
  int32_t nodeCapacity;
  int32_t linkCapacity;
  // State of the flow: queue 0 receives newly activated nodes, queue 1 is being worked off.
  int32_t queueFirst[2];
  int32_t queueLast[2];
  int32_t time;
  // 64 bits: the cuts hand over 16.16 terminal capacities, whose sum over a crop of 20000 pixels
  // leaves 32 bits.
  int64_t flow;
  Dermisk_OrphanEntry* orphanFirst;
  Dermisk_OrphanEntry* orphanLast;
  Dermisk_OrphanEntry* freeEntries;
  Dermisk_OrphanEntry* blocks;  // first entry of each block, chained through next
};

// Zeroes the record and allocates node and link arrays (zeroed). 0, -4, -1.
int32_t Dermisk_GraphCreate(MemMgr* mgr, Dermisk_Graph* graph, int32_t nodeCapacity, int32_t linkCapacity);
// Frees the arrays and every orphan block and zeroes the record. Null does nothing.
void Dermisk_GraphFree(MemMgr* mgr, Dermisk_Graph* graph);
// Index of the new node, or -1 at the node capacity (or for a null graph).
int32_t Dermisk_GraphAddNode(Dermisk_Graph* graph);
// Edge i -> j with capacity c and j -> i with capacity reverse; dropped beyond the link capacity or for
// a node index outside the graph.
void Dermisk_GraphAddEdge(Dermisk_Graph* graph, int32_t i, int32_t j, int32_t c, int32_t reverse);
// Adds terminal capacities to a node. 0, or -4 for a null graph (or a node outside the graph).
int32_t Dermisk_GraphAddTWeights(Dermisk_Graph* graph, int32_t node, int32_t source, int32_t sink);
// Runs the flow; the value stays in graph->flow. 0, -9 for a block size outside 2..81920, -1 when an
// orphan block cannot be allocated (the flow is then incomplete).
int32_t Dermisk_MaxFlow(MemMgr* mgr, Dermisk_Graph* graph, int32_t orphanBlock);
// The node's sink flag after the flow: 1 when it was last in the sink tree.
inline int32_t Dermisk_GraphIsSink(const Dermisk_Graph* graph, int32_t node) {
  return graph->nodes[node].flags & DERMISK_NODE_SINK;
}
// 1 when the node ends on the sink (background) side of a minimum cut: it belongs to the sink tree.
// A node that adoption freed keeps the sink flag of its last tree, which need not be a minimum cut,
// so free nodes count as source (skin) side.
inline int32_t Dermisk_GraphSinkSide(const Dermisk_Graph* graph, int32_t node) {
  const Dermisk_GraphNode& n = graph->nodes[node];
  return (n.flags & DERMISK_NODE_SINK) != 0 && n.parent != DERMISK_NONE ? 1 : 0;
}
