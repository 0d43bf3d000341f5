// Places in the header for the update control and the realtime activity centre; each renders
// its owner's component.
export function HeaderUpdateSlot() {
  return null;
}

export function HeaderActivitySlot() {
  return null;
}
