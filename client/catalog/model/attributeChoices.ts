// The attribute choice items of the pickers: every node of every listed game's tree, in
// depth-first pre-order, with its depth and path.
import type { AttributeNode } from './catalogTypes';

export interface AttributeChoice {
  id: string;
  name: string;
  code: string;
  gameId: string;
  gameName: string;
  /** 0 for a root. */
  depth: number;
  /** The names from the root to the node, joined by " / ". */
  pathLabel: string;
}

export function attributeChoices(
  games: readonly { documentId: string; name: string; nodes: readonly AttributeNode[] }[],
): AttributeChoice[] {
  const out: AttributeChoice[] = [];
  const visit = (
    game: { documentId: string; name: string },
    node: AttributeNode,
    path: string[],
  ) => {
    const names = [...path, node.name];
    out.push({
      id: node.documentId,
      name: node.name,
      code: node.code,
      gameId: game.documentId,
      gameName: game.name,
      depth: path.length,
      pathLabel: names.join(' / '),
    });
    for (const child of node.children ?? []) visit(game, child, names);
  };
  for (const game of games) for (const node of game.nodes) visit(game, node, []);
  return out;
}
