// The order lookup by number the palette uses; the orders subsystem provides it at start-up so
// that the shell does not import a subsystem.
export type FindOrderByNumber = (orderNo: string) => Promise<{ documentId: string }>;

let findOrder: FindOrderByNumber | null = null;

export function provideOrderLookup(find: FindOrderByNumber): void {
  findOrder = find;
}

export function paletteOrderLookup(): FindOrderByNumber | null {
  return findOrder;
}
