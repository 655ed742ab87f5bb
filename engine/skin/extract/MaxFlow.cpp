/*
 * Computes a maximum flow by growing one tree of nodes from the source and one from the sink until
 * a link with residual capacity joins them. Callers add nodes, edges and terminal weights;
 * Dermisk_MaxFlow then works through active nodes, where Grow finds a joining link, Augment pushes
 * flow along the path and AdoptOrphans repairs the trees that the push broke. These steps share
 * the residuals, parent links, queues and time counter of the graph record. Orphan entries come
 * from blocks that stay with the graph until the next run or Dermisk_GraphFree.
 */
#include "engine/skin/extract/MaxFlow.h"

#include <climits>
#include <cstring>

namespace {

constexpr int32_t kInfiniteDistance = INT32_MAX;

struct FlowRun {
  MemMgr* mgr;
  Dermisk_Graph* g;
  int32_t block;  // orphan entries per block
  // Set where an orphan entry cannot be had; the void functions in between return no code, so
  // Dermisk_MaxFlow reads it after each adoption pass.
  bool outOfMemory;
};

bool IsSink(const Dermisk_GraphNode& n) {
  return (n.flags & DERMISK_NODE_SINK) != 0;
}

// Appends a node to queue 0 unless it is queued already.
void SetActive(Dermisk_Graph* g, int32_t i) {
  // The next field doubles as the queued mark: -1 means not queued, and the tail points to itself
  // so that it differs from -1 as well.
  Dermisk_GraphNode& n = g->nodes[i];
  if (n.next != DERMISK_NONE) return;
  if (g->queueLast[0] != DERMISK_NONE)
    g->nodes[g->queueLast[0]].next = i;
  else
    g->queueFirst[0] = i;
  g->queueLast[0] = i;
  n.next = i;
}

// Pops the next active node of the trees; -1 when both queues are empty.
int32_t NextActive(Dermisk_Graph* g) {
  for (;;) {
    int32_t i = g->queueFirst[1];
    if (i == DERMISK_NONE) {
      // Queue 1 is refilled only once it is empty, by taking over queue 0 whole, so nodes
      // activated meanwhile wait for the next round.
      g->queueFirst[1] = g->queueFirst[0];
      g->queueLast[1] = g->queueLast[0];
      g->queueFirst[0] = g->queueLast[0] = DERMISK_NONE;
      i = g->queueFirst[1];
      if (i == DERMISK_NONE) return DERMISK_NONE;
    }
    Dermisk_GraphNode& n = g->nodes[i];
    if (n.next == i)
      g->queueFirst[1] = g->queueLast[1] = DERMISK_NONE;
    else
      g->queueFirst[1] = n.next;
    n.next = DERMISK_NONE;
    // A node freed while it was queued is still in the list; it has no tree to grow and is dropped
    // here.
    if (n.parent != DERMISK_NONE) return i;
  }
}

// Entry 0 of a block is never handed out: it links the block into the chain that FreeBlocks walks.
// A block of 2 thus yields one usable entry, which is why Dermisk_MaxFlow refuses smaller sizes.
Dermisk_OrphanEntry* NewBlock(FlowRun* run) {
  const uint64_t bytes = static_cast<uint64_t>(run->block) * sizeof(Dermisk_OrphanEntry);
  auto* e = static_cast<Dermisk_OrphanEntry*>(MemAlloc(run->mgr, static_cast<uint32_t>(bytes)));
  if (e == nullptr) return nullptr;
  Dermisk_Graph* g = run->g;
  e[0].node = DERMISK_NONE;
  e[0].next = g->blocks;
  g->blocks = e;
  for (int32_t k = run->block - 1; k >= 1; --k) {
    e[k].node = DERMISK_NONE;
    e[k].next = g->freeEntries;
    g->freeEntries = &e[k];
  }
  return e;
}

Dermisk_OrphanEntry* NewOrphanEntry(FlowRun* run) {
  Dermisk_Graph* g = run->g;
  if (g->freeEntries == nullptr && NewBlock(run) == nullptr) {
    run->outOfMemory = true;
    return nullptr;
  }
  Dermisk_OrphanEntry* e = g->freeEntries;
  g->freeEntries = e->next;
  return e;
}

// Augment walks from the middle link to a root, so on each side of the path the node cut nearest
// the root ends up in front. It is adopted first, and orphans below it can then find a parent
// through it.
void SetOrphanFront(FlowRun* run, int32_t i) {
  Dermisk_Graph* g = run->g;
  g->nodes[i].parent = DERMISK_PARENT_ORPHAN;
  Dermisk_OrphanEntry* e = NewOrphanEntry(run);
  if (e == nullptr) return;
  e->node = i;
  e->next = g->orphanFirst;
  g->orphanFirst = e;
  if (g->orphanLast == nullptr) g->orphanLast = e;
}

// Children of a node that lost its tree wait behind the orphans already listed.
void SetOrphanRear(FlowRun* run, int32_t i) {
  Dermisk_Graph* g = run->g;
  g->nodes[i].parent = DERMISK_PARENT_ORPHAN;
  Dermisk_OrphanEntry* e = NewOrphanEntry(run);
  if (e == nullptr) return;
  e->node = i;
  e->next = nullptr;
  if (g->orphanLast != nullptr)
    g->orphanLast->next = e;
  else
    g->orphanFirst = e;
  g->orphanLast = e;
}

// Pushes the smallest capacity on the path. With 5 on the middle link, 3 on a source-side link, 4
// at the source root and -2 at the sink root, 2 units flow; the sink root reaches 0 and becomes an
// orphan.
void Augment(FlowRun* run, int32_t middle) {
  Dermisk_Graph* g = run->g;
  Dermisk_GraphNode* nodes = g->nodes;
  Dermisk_GraphLink* links = g->links;
  const int32_t sourceStart = links[links[middle].opposite].head;
  const int32_t sinkStart = links[middle].head;

  int32_t bottleneck = links[middle].residual;
  int32_t i = sourceStart;
  for (; nodes[i].parent != DERMISK_PARENT_TERMINAL; i = links[nodes[i].parent].head) {
    // Parent links run from child to parent, but flow in the source tree runs from parent to
    // child, so the opposite link holds the capacity. In the sink tree flow follows the parent
    // link itself.
    const int32_t cap = links[links[nodes[i].parent].opposite].residual;
    if (cap < bottleneck) bottleneck = cap;
  }
  if (nodes[i].terminal < bottleneck) bottleneck = nodes[i].terminal;
  for (i = sinkStart; nodes[i].parent != DERMISK_PARENT_TERMINAL; i = links[nodes[i].parent].head) {
    const int32_t cap = links[nodes[i].parent].residual;
    if (cap < bottleneck) bottleneck = cap;
  }
  if (-nodes[i].terminal < bottleneck) bottleneck = -nodes[i].terminal;

  links[links[middle].opposite].residual += bottleneck;
  links[middle].residual -= bottleneck;
  for (i = sourceStart;;) {
    // Copied before SetOrphanFront overwrites the parent, since the walk still needs the link to
    // go up.
    const int32_t a = nodes[i].parent;
    if (a == DERMISK_PARENT_TERMINAL) {
      nodes[i].terminal -= bottleneck;
      if (nodes[i].terminal == 0) SetOrphanFront(run, i);
      break;
    }
    links[a].residual += bottleneck;
    links[links[a].opposite].residual -= bottleneck;
    const int32_t up = links[a].head;
    if (links[links[a].opposite].residual == 0) SetOrphanFront(run, i);
    i = up;
  }
  for (i = sinkStart;;) {
    const int32_t a = nodes[i].parent;
    if (a == DERMISK_PARENT_TERMINAL) {
      nodes[i].terminal += bottleneck;
      if (nodes[i].terminal == 0) SetOrphanFront(run, i);
      break;
    }
    links[links[a].opposite].residual += bottleneck;
    links[a].residual -= bottleneck;
    const int32_t up = links[a].head;
    if (links[a].residual == 0) SetOrphanFront(run, i);
    i = up;
  }
  g->flow += bottleneck;
}

// Re-adopts orphan i of the source tree (sink = false) or of the sink tree (sink = true).
void ProcessOrphan(FlowRun* run, int32_t i, bool sink) {
  Dermisk_Graph* g = run->g;
  Dermisk_GraphNode* nodes = g->nodes;
  Dermisk_GraphLink* links = g->links;
  int32_t bestLink = DERMISK_NONE;
  int32_t bestDistance = kInfiniteDistance;

  for (int32_t a0 = nodes[i].firstLink; a0 != DERMISK_NONE; a0 = links[a0].next) {
    // Capacity from the candidate toward the orphan's terminal side.
    const int32_t cap = sink ? links[a0].residual : links[links[a0].opposite].residual;
    if (cap <= 0) continue;
    int32_t j = links[a0].head;
    // A freed node keeps its sink flag, so the flag alone does not prove that it is in this tree.
    if (IsSink(nodes[j]) != sink || nodes[j].parent == DERMISK_NONE) continue;
    int32_t d = 0;
    // Follows the parents to see whether the candidate still hangs from a terminal. Meeting an
    // orphan rules it out; that covers the descendants of i too, whose walk arrives at i itself,
    // so adoption cannot close a cycle.
    for (;;) {
      // This stamp means the node was traced to its terminal in the current pass, so its stored
      // distance completes the sum.
      if (nodes[j].timeStamp == g->time) {
        d += nodes[j].distance;
        break;
      }
      const int32_t a = nodes[j].parent;
      ++d;
      if (a == DERMISK_PARENT_TERMINAL) {
        nodes[j].timeStamp = g->time;
        nodes[j].distance = 1;
        break;
      }
      if (a == DERMISK_PARENT_ORPHAN) {
        d = kInfiniteDistance;
        break;
      }
      j = links[a].head;
    }
    if (d == kInfiniteDistance) continue;
    if (d < bestDistance) {
      bestLink = a0;
      bestDistance = d;
    }
    // Keeps the traced distances for later candidates. With the root two parents above, d is 3:
    // the candidate gets 3, its parent 2, and the loop stops at the root, already stamped with
    // distance 1.
    for (j = links[a0].head; nodes[j].timeStamp != g->time; j = links[nodes[j].parent].head) {
      nodes[j].timeStamp = g->time;
      nodes[j].distance = d--;
    }
  }

  if (bestLink != DERMISK_NONE) {
    nodes[i].parent = bestLink;
    nodes[i].timeStamp = g->time;
    nodes[i].distance = bestDistance + 1;
    return;
  }
  // Without a new parent the node becomes free. Tree neighbours that could claim it again through
  // residual capacity are activated, and its own children become orphans.
  nodes[i].parent = DERMISK_NONE;
  for (int32_t a0 = nodes[i].firstLink; a0 != DERMISK_NONE; a0 = links[a0].next) {
    const int32_t j = links[a0].head;
    const int32_t a = nodes[j].parent;
    if (IsSink(nodes[j]) != sink || a == DERMISK_NONE) continue;
    const int32_t cap = sink ? links[a0].residual : links[links[a0].opposite].residual;
    if (cap > 0) SetActive(g, j);
    if (a != DERMISK_PARENT_TERMINAL && a != DERMISK_PARENT_ORPHAN && links[a].head == i)
      SetOrphanRear(run, j);
  }
}

void AdoptOrphans(FlowRun* run) {
  Dermisk_Graph* g = run->g;
  while (g->orphanFirst != nullptr) {
    Dermisk_OrphanEntry* e = g->orphanFirst;
    const int32_t i = e->node;
    g->orphanFirst = e->next;
    if (g->orphanFirst == nullptr) g->orphanLast = nullptr;
    // Given back before the node is processed, so that SetOrphanRear can reuse the entry.
    e->next = g->freeEntries;
    g->freeEntries = e;
    ProcessOrphan(run, i, IsSink(g->nodes[i]));
  }
}

// Grows the tree of active node i; returns the middle link (source side to sink side) of a path
// found, or -1.
int32_t Grow(Dermisk_Graph* g, int32_t i) {
  Dermisk_GraphNode* nodes = g->nodes;
  Dermisk_GraphLink* links = g->links;
  const bool sink = IsSink(nodes[i]);
  for (int32_t a = nodes[i].firstLink; a != DERMISK_NONE; a = links[a].next) {
    // Capacity has to lead away from the source: from i to the neighbour in the source tree, from
    // the neighbour to i in the sink tree.
    const int32_t cap = sink ? links[links[a].opposite].residual : links[a].residual;
    if (cap <= 0) continue;
    const int32_t j = links[a].head;
    Dermisk_GraphNode& nj = nodes[j];
    if (nj.parent == DERMISK_NONE) {
      nj.flags = sink ? (nj.flags | DERMISK_NODE_SINK) : (nj.flags & ~DERMISK_NODE_SINK);
      nj.parent = links[a].opposite;
      nj.timeStamp = nodes[i].timeStamp;
      nj.distance = nodes[i].distance + 1;
      SetActive(g, j);
    } else if (IsSink(nj) != sink) {
      // Augment expects a link from source side to sink side; seen from a sink node, that is the
      // opposite of the scanned one.
      return sink ? links[a].opposite : a;
    } else if (nj.timeStamp <= nodes[i].timeStamp && nj.distance > nodes[i].distance) {
      // The neighbour is in the same tree but farther from the terminal, by a distance no newer
      // than that of i, so it moves below i to shorten later paths.
      nj.parent = links[a].opposite;
      nj.timeStamp = nodes[i].timeStamp;
      nj.distance = nodes[i].distance + 1;
    }
  }
  return DERMISK_NONE;
}

void FreeBlocks(MemMgr* mgr, Dermisk_Graph* g) {
  while (g->blocks != nullptr) {
    Dermisk_OrphanEntry* next = g->blocks->next;
    MemFree(mgr, g->blocks);
    g->blocks = next;
  }
  g->freeEntries = nullptr;
  g->orphanFirst = g->orphanLast = nullptr;
}

}  // namespace

int32_t Dermisk_GraphCreate(MemMgr* mgr, Dermisk_Graph* graph, int32_t nodeCapacity, int32_t linkCapacity) {
  if (graph == nullptr) return DERMISK_ERR_NULL;
  // Zeroed before the checks, so a failed call leaves a graph of capacity 0, to which no node can
  // be added.
  std::memset(graph, 0, sizeof(*graph));
  if (nodeCapacity < 0 || linkCapacity < 0) return DERMISK_ERR_MEMORY;
  const uint64_t nodeBytes = static_cast<uint64_t>(nodeCapacity) * sizeof(Dermisk_GraphNode);
  const uint64_t linkBytes = static_cast<uint64_t>(linkCapacity) * sizeof(Dermisk_GraphLink);
  // Sizes are formed in 64 bits because the request is cast to 32; at 28 bytes each, 153391689
  // nodes are the most that pass.
  if (nodeBytes > UINT32_MAX || linkBytes > UINT32_MAX) return DERMISK_ERR_MEMORY;
  auto* nodes =
      static_cast<Dermisk_GraphNode*>(MemAlloc(mgr, nodeBytes == 0 ? 1 : static_cast<uint32_t>(nodeBytes)));
  auto* links =
      static_cast<Dermisk_GraphLink*>(MemAlloc(mgr, linkBytes == 0 ? 1 : static_cast<uint32_t>(linkBytes)));
  if (nodes == nullptr || links == nullptr) {
    MemFree(mgr, nodes);
    MemFree(mgr, links);
    return DERMISK_ERR_MEMORY;
  }
  std::memset(nodes, 0, static_cast<size_t>(nodeBytes));
  std::memset(links, 0, static_cast<size_t>(linkBytes));
  graph->nodes = nodes;
  graph->links = links;
  graph->nodeCapacity = nodeCapacity;
  graph->linkCapacity = linkCapacity;
  graph->queueFirst[0] = graph->queueFirst[1] = DERMISK_NONE;
  graph->queueLast[0] = graph->queueLast[1] = DERMISK_NONE;
  return DERMISK_OK;
}

void Dermisk_GraphFree(MemMgr* mgr, Dermisk_Graph* graph) {
  if (graph == nullptr) return;
  MemFree(mgr, graph->nodes);
  MemFree(mgr, graph->links);
  FreeBlocks(mgr, graph);
  std::memset(graph, 0, sizeof(*graph));
}

int32_t Dermisk_GraphAddNode(Dermisk_Graph* graph) {
  if (graph == nullptr || graph->nodeCount >= graph->nodeCapacity) return DERMISK_NONE;
  const int32_t i = graph->nodeCount++;
  Dermisk_GraphNode& n = graph->nodes[i];
  std::memset(&n, 0, sizeof(n));
  // Zero is a valid index, so these fields need -1 to mean none.
  n.firstLink = n.parent = n.next = DERMISK_NONE;
  return i;
}

void Dermisk_GraphAddEdge(Dermisk_Graph* graph, int32_t i, int32_t j, int32_t c, int32_t reverse) {
  if (graph == nullptr || i < 0 || j < 0 || i >= graph->nodeCount || j >= graph->nodeCount) return;
  const int32_t k = graph->linkCount;
  // An edge takes two slots, so a capacity of 2 holds exactly one edge.
  if (k > graph->linkCapacity - 2) return;
  graph->linkCount += 2;
  Dermisk_GraphLink* a = &graph->links[k];
  Dermisk_GraphLink* b = &graph->links[k + 1];
  a->head = j;
  a->opposite = k + 1;
  a->residual = c;
  a->next = graph->nodes[i].firstLink;
  graph->nodes[i].firstLink = k;
  b->head = i;
  b->opposite = k;
  b->residual = reverse;
  b->next = graph->nodes[j].firstLink;
  graph->nodes[j].firstLink = k + 1;
}

int32_t Dermisk_GraphAddTWeights(Dermisk_Graph* graph, int32_t node, int32_t source, int32_t sink) {
  if (graph == nullptr || node < 0 || node >= graph->nodeCount) return DERMISK_ERR_NULL;
  const int32_t r = graph->nodes[node].terminal;
  // Folds in what earlier calls left, sends the common part straight to the flow and keeps the
  // signed rest. Weights 7 and 3 add 3 and leave 4; then 0 and 6 compare 4 with 6, add 4 and leave
  // -2.
  if (r > 0)
    source += r;
  else
    sink -= r;
  graph->flow += source < sink ? source : sink;
  graph->nodes[node].terminal = source - sink;
  return DERMISK_OK;
}

int32_t Dermisk_MaxFlow(MemMgr* mgr, Dermisk_Graph* graph, int32_t orphanBlock) {
  if (graph == nullptr) return DERMISK_ERR_NULL;
  if (orphanBlock > DERMISK_MAX_ORPHAN_BLOCK || orphanBlock < 2) return DERMISK_ERR_BLOCK_SIZE;
  FlowRun run{mgr, graph, orphanBlock, false};
  Dermisk_Graph* g = graph;
  // A repeated run rebuilds trees and orphan lists from the current residuals, but graph->flow is
  // not reset: it already holds the share counted by Dermisk_GraphAddTWeights.
  FreeBlocks(mgr, g);
  if (NewBlock(&run) == nullptr) return DERMISK_ERR_MEMORY;
  g->queueFirst[0] = g->queueFirst[1] = DERMISK_NONE;
  g->queueLast[0] = g->queueLast[1] = DERMISK_NONE;
  g->time = 0;
  for (int32_t i = 0; i < g->nodeCount; ++i) {
    Dermisk_GraphNode& n = g->nodes[i];
    n.flags &= ~7;
    n.next = DERMISK_NONE;
    n.timeStamp = 0;
    if (n.terminal != 0) {
      if (n.terminal < 0) n.flags |= DERMISK_NODE_SINK;
      n.parent = DERMISK_PARENT_TERMINAL;
      n.distance = 1;
      SetActive(g, i);
    } else {
      n.parent = DERMISK_NONE;
    }
  }

  int32_t current = DERMISK_NONE;
  for (;;) {
    int32_t i = current;
    if (i != DERMISK_NONE) {
      g->nodes[i].next = DERMISK_NONE;
      // Adoption may have freed the node. If not, it is grown again, as other links of it may also
      // reach the opposite tree.
      if (g->nodes[i].parent == DERMISK_NONE) i = DERMISK_NONE;
    }
    if (i == DERMISK_NONE) {
      i = NextActive(g);
      if (i == DERMISK_NONE) break;
    }
    const int32_t middle = Grow(g, i);
    // Advanced before adoption, so that no distance stored earlier passes for one checked in the
    // new pass.
    ++g->time;
    if (middle == DERMISK_NONE) {
      current = DERMISK_NONE;
      continue;
    }
    g->nodes[i].next = i;  // keeps the node out of the queue while it is worked on
    current = i;
    Augment(&run, middle);
    AdoptOrphans(&run);
    if (run.outOfMemory) return DERMISK_ERR_MEMORY;
  }
  return DERMISK_OK;
}
